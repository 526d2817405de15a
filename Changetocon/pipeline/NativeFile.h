// A C stream opened by a native path (wide on Windows, so any script in a
// file name works), closed by its destructor.
#pragma once

#include <cstdio>
#include <filesystem>

namespace changetocon {

class NativeFile {
 public:
  NativeFile() = default;
  ~NativeFile() { Close(); }
  NativeFile(NativeFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  NativeFile& operator=(NativeFile&& other) noexcept {
    if (this != &other) {
      Close();
      file_ = other.file_;
      other.file_ = nullptr;
    }
    return *this;
  }
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  // Opens for reading; on failure returns a closed file and sets errno.
  static NativeFile OpenForReading(const std::filesystem::path& path);
  // Creates a new file for writing, failing if the name exists (so a
  // symlink planted at a temporary name is never followed).
  static NativeFile CreateExclusive(const std::filesystem::path& path);
  // Creates a file without a name in `directory` (Linux O_TMPFILE), which
  // LinkAs later gives its name; it vanishes if closed before. Returns a
  // closed file where the system or the file system has no such files.
  static NativeFile CreateUnnamed(const std::filesystem::path& directory);
  // Gives an unnamed file the name `path`, never replacing what stands there
  // (EEXIST). Returns 0 or the errno value.
  int LinkAs(const std::filesystem::path& path) const;

  bool is_open() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  // Closes the stream; false when flushing the last buffered bytes failed.
  bool Close();

 private:
  explicit NativeFile(std::FILE* file) : file_(file) {}
  std::FILE* file_ = nullptr;
};

}  // namespace changetocon
