// The output folder on POSIX systems: a directory descriptor and the
// *at calls relative to it.
#ifndef _WIN32
#include "Changetocon/write/OutputFolder.h"
#include "Changetocon/write/FolderFeatures.h"
#include "Changetocon/write/OutputNames.h"

#include "Changetocon/core/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace changetocon {

namespace fs = std::filesystem;

namespace {
// A lock file's list longer than this is not read: no run writes so much.
constexpr std::uint64_t kLongestLockList = std::uint64_t{64} << 20;
}  // namespace

namespace {

// Whether `name` in the folder `folder` still leads to the open file `fd`:
// a lock file is only ever taken or removed by the one who holds it.
bool NameLeadsTo(int folder, const OutputFolder::Name& name, int fd) {
  struct stat mine {}, named {};
  return ::fstat(fd, &mine) == 0 && ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

FileIdentity IdentityOfStat(const struct stat& st) {
  return FileIdentity{.device = static_cast<std::uint64_t>(st.st_dev), .inode = static_cast<std::uint64_t>(st.st_ino), .known = true};
}

}  // namespace

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void OutputFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool OutputFolder::is_open() const { return fd_ >= 0; }

int OutputFolder::Open(const fs::path& path, OutputFolder& folder) {
  const fs::path where = path.empty() ? fs::path(".") : path;
  const int fd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  folder.Close();
  folder.path_ = path;  // as given: names built on it read as the caller wrote them
  folder.fd_ = fd;
  return 0;
}

int OutputFolder::OpenExisting(const Name& name, OutputFolder& child) const {
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENOTDIR) return KindOf(name) == EntryKind::Link ? ELOOP : error;
    return error;
  }
  child.Close();
  child.path_ = path_ / name;
  child.fd_ = fd;
  return 0;
}

int OutputFolder::OpenChild(const Name& name, OutputFolder& child, bool& created) const {
  created = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int error = OpenExisting(name, child);
    if (error != ENOENT) return error;
    if (::mkdirat(fd_, name.c_str(), 0777) == 0) {
      created = true;
    } else if (errno != EEXIST) {
      return errno;
    }
  }
  return ENOENT;
}

EntryKind OutputFolder::KindOf(const Name& name) const {
  struct stat st {};
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? EntryKind::None : EntryKind::Other;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  return EntryKind::Other;
}

bool OutputFolder::IsReadOnly(const Name&) const { return false; }

FileIdentity OutputFolder::IdentityOf(const Name& name) const {
  struct stat st {};
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return IdentityOfStat(st);
}

std::FILE* OutputFolder::CreateNew(const Name& name) const {
  const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

namespace {
// Volumes that keep no modes or owners (FAT, exFAT, some FUSE and network
// file systems) refuse to set them in one of these ways; the replacing file
// then has what the volume gives every file, as the replaced one had.
bool NoPermissionsHere(int error) { return error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == EINVAL; }
}  // namespace

std::FILE* OutputFolder::CreateUnnamed() const {
#ifdef O_TMPFILE
  // An unnamed file is named through its /proc link, so without /proc
  // there is no way to name it.
  static const bool procLinks = ::access("/proc/self/fd", X_OK) == 0;
  if (!procLinks || !EnabledFolderFeatures().unnamedFiles) return nullptr;
  const int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return file;
#else
  return nullptr;
#endif
}

int OutputFolder::LinkUnnamed(std::FILE* file, const Name& to) const {
  const std::string link = "/proc/self/fd/" + std::to_string(::fileno(file));
  return ::linkat(AT_FDCWD, link.c_str(), fd_, to.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int OutputFolder::TakeAttributes(std::FILE* file, const Name& target) const {
  struct stat old {}, mine {};
  if (::fstatat(fd_, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (!S_ISREG(old.st_mode) || !EnabledFolderFeatures().permissions) return 0;
  const int fd = ::fileno(file);
  if (::fstat(fd, &mine) != 0) return errno;
  // Owner and group as far as this process may give them (as sed -i does);
  // a set-ID bit goes only with the owner or group it belongs to.
  if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
    const bool given = ::fchown(fd, old.st_uid, old.st_gid) == 0 || ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    if (given && ::fstat(fd, &mine) != 0) return errno;
  }
  mode_t mode = old.st_mode & 07777;
  if (mine.st_uid != old.st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
  if (mine.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
  if ((mine.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0) return 0;
  return NoPermissionsHere(errno) ? 0 : errno;
}

int OutputFolder::KeepAs(const Name& from, const Name& to) const {
  if (!EnabledFolderFeatures().hardLinks) return EPERM;  // as FAT answers
  // Without AT_SYMLINK_FOLLOW a link gets a second name as a link.
  return ::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) == 0 ? 0 : errno;
}

int OutputFolder::LinkFrom(const OutputFolder& from, const Name& fromName, const Name& to) const {
  if (!EnabledFolderFeatures().hardLinks) return EPERM;  // as FAT answers
  return ::linkat(from.fd_, fromName.c_str(), fd_, to.c_str(), 0) == 0 ? 0 : errno;
}

std::FILE* OutputFolder::OpenToRead(const Name& name) const {
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Only a regular file is read (O_NONBLOCK: opening a pipe does not wait).
  struct stat st {};
  const int error = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (error != 0) {
    ::close(fd);
    errno = error;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

int OutputFolder::Replace(const Name& from, const Name& to, bool) const {
  if (!EnabledFolderFeatures().replacingRename && KindOf(to) != EntryKind::None) return EEXIST;
  return ::renameat(fd_, from.c_str(), fd_, to.c_str()) == 0 ? 0 : errno;
}

int OutputFolder::Exchange([[maybe_unused]] const Name& from, [[maybe_unused]] const Name& to) const {
#ifdef RENAME_EXCHANGE
  if (!EnabledFolderFeatures().exchange) return EINVAL;  // as most FUSE and network volumes answer
  return ::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
#else
  return ENOSYS;
#endif
}

int OutputFolder::Remove(const Name& name) const { return ::unlinkat(fd_, name.c_str(), 0) == 0 ? 0 : errno; }

int OutputFolder::RemoveFolder(const Name& name) const {
  return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int OutputFolder::Sync() const {
  if (!EnabledFolderFeatures().syncFolder) return EINVAL;
  return ::fsync(fd_) == 0 ? 0 : errno;
}

std::vector<OutputFolder::Name> OutputFolder::Names() const {
  std::vector<Name> names;
  const int fd = ::dup(fd_);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  return names;
}

namespace {

// Volumes without advisory locks (some FUSE and network file systems)
// answer flock in one of these ways.
bool NoLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

int LockExclusively(int fd) {
  if (!EnabledFolderFeatures().locks) return ENOLCK;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  return NoLocksHere(errno) ? ENOLCK : EBUSY;
}

}  // namespace

int OutputFolder::HoldLock(const Name& name, RunLock& lock) const {
  // A sweeper removes only a lock file it could lock itself, so once this
  // run holds the lock and the name still leads to its file, the lock file
  // stays until the run removes it. Where there are no locks the file is
  // held all the same: its first line then tells that the run lives.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int fd = ::openat(fd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return errno;
      ::usleep(1000);  // a sweeper holds a stale copy of the name for a moment
      continue;
    }
    const int locked = LockExclusively(fd);
    if ((locked == 0 || locked == ENOLCK) && NameLeadsTo(fd_, name, fd)) {
      lock.Release();
      lock.fd_ = fd;
      return 0;
    }
    ::close(fd);
    ::usleep(1000);
  }
  return EAGAIN;
}

int OutputFolder::TakeDeadLock(const Name& name, RunLock& lock, std::string& content) const {
  content.clear();
  // Only a regular file is opened: opening a device or a pipe can act.
  struct stat st {};
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return ENOENT;
  const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  const int locked = LockExclusively(fd);
  if (locked == EBUSY) {
    ::close(fd);
    return EBUSY;
  }
  if (!NameLeadsTo(fd_, name, fd) || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ENOENT;
  }
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) <= kLongestLockList) {
    content.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    content.resize(done);
  }
  lock.Release();
  lock.fd_ = fd;
  return locked;
}

void OutputFolder::DropLock(const Name& name, RunLock& lock) const {
  if (lock.fd_ >= 0 && NameLeadsTo(fd_, name, lock.fd_)) ::unlinkat(fd_, name.c_str(), 0);
  lock.Release();
}

bool RunLock::held() const { return fd_ >= 0; }

void RunLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int RunLock::Sync() { return ::fsync(fd_) == 0 ? 0 : errno; }

int RunLock::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

int SyncFile(std::FILE* file) {
  ClearStreamError();
  if (std::fflush(file) != 0) return StreamError();
  return ::fsync(::fileno(file)) == 0 ? 0 : errno;
}

}  // namespace changetocon

#endif  // !_WIN32
