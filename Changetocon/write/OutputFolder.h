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
  // process may set them. Nothing when `target` is not a regular file.
  // Returns 0 or errno.
  int TakeAttributes(std::FILE* file, const Name& target) const;
  // A second name `to` for the file `from` (the entry itself, never what a
  // link points to). On Windows a link cannot always be given a second name,
  // so it is moved to `to` instead and `moved` is set. Returns 0 or errno.
  int KeepAs(const Name& from, const Name& to, bool& moved) const;
  // Puts `from` in the place of `to` in one step, replacing whatever file or
  // link stands there (never a folder). Returns 0 or errno.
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
  // temporaries are never taken for a dead run's. Returns 0 or errno.
  int HoldLock(const Name& name, class RunLock& lock) const;
  // Takes the lock file `name` when its run is dead, and reads what it holds
  // into `content` (empty when it cannot be read). EBUSY while its run lives.
  // Returns 0 or errno.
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
  // The lock file's own identity.
  FileIdentity identity() const;

 private:
  friend class OutputFolder;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Pushes a written file to stable storage. Returns 0 or errno.
int SyncFile(std::FILE* file);

}  // namespace changetocon
