// A folder the writer puts files into, held open so that every step names
// its entries relative to it: nothing is resolved twice by path, and no
// step below the folder goes through a link. On Linux a directory
// descriptor (openat and friends); on Windows a handle that keeps the folder
// from being renamed or replaced while it is held, with each entry checked
// for reparse points (symbolic links, junctions) before it is used. One
// interface, one file per platform: OutputFolderPosix.cpp, OutputFolderWin32.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/core/FileIdentity.h"
#include "Changetocon/write/OutputNames.h"

namespace changetocon {

enum class EntryKind { None, File, Folder, Link, Other };


class OutputFolder {
 public:
  using Name = std::filesystem::path::string_type;

  OutputFolder() = default;
  ~OutputFolder() { Close(); }
  OutputFolder(OutputFolder&& other) noexcept { *this = std::move(other); }
  OutputFolder& operator=(OutputFolder&& other) noexcept;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Opens the folder `path`, following links on the way: the caller named it.
  // Returns 0 or an errno value.
  static int Open(const std::filesystem::path& path, OutputFolder& folder);
  // Opens the folder `name` inside this one, creating it when there is none
  // (`created` says so). ELOOP when `name` is a link of any kind, ENOTDIR
  // when it is something other than a folder.
  int OpenChild(const Name& name, OutputFolder& child, bool& created) const;
  // Opens the existing folder `name` inside this one, never through a link
  // (ELOOP). Returns 0 or an errno value.
  int OpenExisting(const Name& name, OutputFolder& child) const;

  bool is_open() const;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const Name& name) const { return path_ / name; }

  EntryKind KindOf(const Name& name) const;
  // Whether the user marked the entry `name` to be kept as it is: the
  // read-only attribute on Windows; never elsewhere, where a file's mode
  // does not guard its name.
  bool IsReadOnly(const Name& name) const;
  FileIdentity IdentityOf(const Name& name) const;
  // A new file `name` for writing, never an existing one nor through a link;
  // null with errno set on failure.
  std::FILE* CreateNew(const Name& name) const;
  // A file without a name in this folder (Linux O_TMPFILE), which vanishes
  // if the process ends before LinkUnnamed names it; null where the system
  // or the file system has no such files.
  std::FILE* CreateUnnamed() const;
  // Names an unnamed file `to`, never replacing what stands there (EEXIST).
  // Returns 0 or errno.
  int LinkUnnamed(std::FILE* file, const Name& to) const;
  // Gives the open file `file`, which is to replace the regular file
  // `target`, that file's permissions, and its owner and group where this
  // process may set them: best effort on volumes that keep none (ENOSYS,
  // EPERM, EOPNOTSUPP, EINVAL). Nothing when `target` is not a regular
  // file. On Windows a read-only target is refused (EACCES). Returns 0 or
  // errno.
  int TakeAttributes(std::FILE* file, const Name& target) const;
  // A second name `to` for the file `from`: a hard link of the entry
  // itself, never of what a link points to. Fails (any errno) where the
  // volume has no hard links or the entry cannot take one; the caller then
  // moves the file aside instead. Returns 0 or errno.
  int KeepAs(const Name& from, const Name& to) const;
  // A second name `to` in this folder for the file `fromName` of the
  // folder `from`: a hard link of the entry itself, never of what a link
  // points to. Fails (any errno: EPERM, EXDEV, EMLINK, EOPNOTSUPP...) where
  // the volume, the pair of folders or the file takes no second name; the
  // caller then copies the file instead. Returns 0 or errno.
  int LinkFrom(const OutputFolder& from, const Name& fromName, const Name& to) const;
  // The file `name` opened for reading, never through a link; null with
  // errno set on failure.
  std::FILE* OpenToRead(const Name& name) const;
  // Puts `from` in the place of `to` in one step, replacing whatever file or
  // link stands there (never a folder); `to` may be free. Returns 0 or errno.
  int Replace(const Name& from, const Name& to, bool writeThrough) const;
  // Swaps the entries `from` and `to` in one step (Linux RENAME_EXCHANGE):
  // `to` becomes the new file and `from` keeps what stood there. Returns 0,
  // or errno (EINVAL, ENOSYS: not offered here).
  int Exchange(const Name& from, const Name& to) const;
  // Removes the entry `name` (a link itself, never what it points to).
  int Remove(const Name& name) const;
  // Removes the folder `name` if it is empty.
  int RemoveFolder(const Name& name) const;
  // Makes the folder's entries durable (a no-op where the moves wrote through).
  int Sync() const;
  std::vector<Name> Names() const;

  // Creates and holds the lock file `name`, which marks a live run: its
  // temporaries are never taken for a dead run's. Where the volume has no
  // locks, the file is held open all the same and its first line tells
  // whether its run lives (see RunFiles.h). Returns 0 or errno.
  int HoldLock(const Name& name, class RunLock& lock) const;
  // Takes the lock file `name` when its run is dead, and reads what it holds
  // into `content` (empty when it cannot be read). Returns 0 when taken
  // (its run is provably gone), EBUSY while its run lives, ENOLCK when the
  // volume has no locks (the file is held and read all the same; whether
  // its run lives is for the caller to tell from the content), or another
  // errno.
  int TakeDeadLock(const Name& name, RunLock& lock, std::string& content) const;
  // Removes the lock file `name` held through `lock` and lets it go.
  void DropLock(const Name& name, RunLock& lock) const;

 private:
  void Close();
  std::filesystem::path path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { Release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  bool held() const;
  void Release();
  // Adds `bytes` at the end of the lock file. Returns 0 or errno.
  int Append(std::string_view bytes);
  // Pushes what was appended to stable storage. Returns 0 or errno.
  int Sync();

 private:
  friend class OutputFolder;
#ifdef _WIN32
  void* handle_ = nullptr;
  bool syncEach_ = false;  // a removable drive: each entry pushed out as appended
#else
  int fd_ = -1;
#endif
};

// Pushes a written file to stable storage. Returns 0 or errno.
int SyncFile(std::FILE* file);

}  // namespace changetocon
