// A C stream opened by a native path (wide on Windows, so any script in a
// file name works), closed by its destructor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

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
  // The standard input, for reading bytes (binary mode on Windows), as a
  // stream of its own over a duplicate descriptor: closing it leaves the
  // process's stdin open. On failure a closed file, with errno set.
  static NativeFile OpenStandardInput();
  // The bytes from the stream's position to the end, when it is a regular
  // file; nothing for a pipe, a terminal or a device.
  std::optional<std::uint64_t> RegularFileBytesLeft() const;
  bool is_open() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  // Closes the stream; false when flushing the last buffered bytes failed.
  bool Close();

 private:
  explicit NativeFile(std::FILE* file) : file_(file) {}
  std::FILE* file_ = nullptr;
};

#ifdef _WIN32
// `path` in the form that Windows opens past 260 characters (\\?\C:\...
// or \\?\UNC\server\...), made absolute and normalized first, as that
// form is taken literally; shorter paths are returned as they are.
std::filesystem::path ExtendedPath(const std::filesystem::path& path);
#endif

}  // namespace changetocon
