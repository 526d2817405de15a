// The output folder on Windows: a handle held open, entries checked for
// reparse points before use.
#ifdef _WIN32
#include "Changetocon/write/OutputFolder.h"
#include "Changetocon/write/OutputNames.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <string>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace changetocon {

namespace fs = std::filesystem;

namespace {
// A lock file's list longer than this is not read: no run writes so much.
constexpr std::uint64_t kLongestLockList = std::uint64_t{64} << 20;
}  // namespace

namespace {

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    default:
      return EIO;
  }
}

int LastErrno() { return ErrnoOf(GetLastError()); }

// Opens the entry itself (a link is opened as a link) to look at it.
HANDLE OpenEntry(const fs::path& path, DWORD access, DWORD share) {
  return CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The path the system resolved a handle to, in lower case.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(512, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return SameFileKey(std::move(path));
}

EntryKind KindOfAttributes(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  return EntryKind::File;
}

}  // namespace

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void OutputFolder::Close() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
}

bool OutputFolder::is_open() const { return handle_ != nullptr; }

int OutputFolder::Open(const fs::path& path, OutputFolder& folder) {
  const fs::path where = path.empty() ? fs::path(".") : path;
  // Held without sharing deletion, so the folder cannot be renamed or
  // replaced by a link while files are put into it.
  HANDLE handle = CreateFileW(where.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrno();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(handle);
    return ENOTDIR;
  }
  folder.Close();
  folder.path_ = path;  // as given: names built on it read as the caller wrote them
  folder.handle_ = handle;
  return 0;
}

int OutputFolder::OpenExisting(const Name& name, OutputFolder& child) const {
  const fs::path path = path_ / name;
  HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
      if (KindOf(name) == EntryKind::Link) return ELOOP;
    }
    return ErrnoOf(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const EntryKind kind = known ? KindOfAttributes(info.dwFileAttributes) : EntryKind::Other;
  if (kind != EntryKind::Folder) {
    CloseHandle(handle);
    return kind == EntryKind::Link ? ELOOP : ENOTDIR;
  }
  // A link that the system does not show as a reparse point (Wine shows
  // the host's symbolic links as what they point to) still resolves
  // somewhere else than "parent\\name".
  const std::wstring above = FinalPath(handle_);
  const std::wstring here = FinalPath(handle);
  const std::wstring expected = SameFileKey(above.ends_with(L'\\') ? above + name : above + L"\\" + name);
  if (!above.empty() && !here.empty() && here != expected) {
    CloseHandle(handle);
    return ELOOP;
  }
  child.Close();
  child.path_ = path;
  child.handle_ = handle;
  return 0;
}

int OutputFolder::OpenChild(const Name& name, OutputFolder& child, bool& created) const {
  created = false;
  const fs::path path = path_ / name;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int error = OpenExisting(name, child);
    if (error != ENOENT || attempt > 0) return error;
    if (CreateDirectoryW(path.c_str(), nullptr)) {
      created = true;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return LastErrno();
    }
  }
  return ENOENT;
}

EntryKind OutputFolder::KindOf(const Name& name) const {
  const DWORD attributes = GetFileAttributesW((path_ / name).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::None : EntryKind::Other;
  }
  return KindOfAttributes(attributes);
}

FileIdentity OutputFolder::IdentityOf(const Name& name) const {
  HANDLE handle = OpenEntry(path_ / name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (handle == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  FileIdentity identity;
  if (GetFileInformationByHandle(handle, &info)) {
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity.known = true;
  }
  CloseHandle(handle);
  return identity;
}

std::FILE* OutputFolder::CreateNew(const Name& name) const {
  // _O_EXCL (CREATE_NEW) fails on any existing entry, a link included.
  const int fd = _wopen((path_ / name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                        _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

std::FILE* OutputFolder::CreateUnnamed() const { return nullptr; }

int OutputFolder::LinkUnnamed(std::FILE*, const Name&) const { return EOPNOTSUPP; }

// Windows keeps what it always did: a replacing file has the folder's
// inherited permissions, and a read-only target refuses to be replaced.
int OutputFolder::TakeAttributes(std::FILE*, const Name&) const { return 0; }

int OutputFolder::KeepAs(const Name& from, const Name& to, bool& moved) const {
  moved = false;
  const fs::path source = path_ / from;
  const fs::path target = path_ / to;
  if (KindOf(from) == EntryKind::Link) {
    // A hard link to a reparse point may reach what it points to: the link
    // itself is moved aside instead, and moved back on a roll-back.
    if (!MoveFileExW(source.c_str(), target.c_str(), 0)) return LastErrno();
    moved = true;
    return 0;
  }
  if (CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return 0;
  // File systems without hard links (FAT): a copy serves the roll-back.
  if (CopyFileW(source.c_str(), target.c_str(), TRUE)) return 0;
  return LastErrno();
}

int OutputFolder::Replace(const Name& from, const Name& to, bool writeThrough) const {
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (writeThrough) flags |= MOVEFILE_WRITE_THROUGH;
  if (!MoveFileExW((path_ / from).c_str(), (path_ / to).c_str(), flags)) return LastErrno();
  return 0;
}

int OutputFolder::Exchange(const Name&, const Name&) const { return ENOSYS; }

int OutputFolder::Remove(const Name& name) const {
  const fs::path path = path_ / name;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  // A link to a folder (a junction, a directory symlink) is removed as a
  // folder; either way only the link goes, never what it points to.
  const bool ok = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
  return ok ? 0 : LastErrno();
}

int OutputFolder::RemoveFolder(const Name& name) const {
  return RemoveDirectoryW((path_ / name).c_str()) ? 0 : LastErrno();
}

int OutputFolder::Sync() const { return 0; }  // the moves were made with MOVEFILE_WRITE_THROUGH

std::vector<OutputFolder::Name> OutputFolder::Names() const {
  std::vector<Name> names;
  std::error_code error;
  for (fs::directory_iterator it(path_.empty() ? fs::path(".") : path_, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().native());
  return names;
}

int OutputFolder::HoldLock(const Name& name, RunLock& lock) const {
  // Shared with nobody while the run lives, so nobody else can open it;
  // it outlives a killed run, and its list then tells the next run which
  // files were that run's.
  // Read access too: its identity is read through the handle.
  HANDLE handle = ::CreateFileW((path_ / name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrno();
  lock.Release();
  lock.handle_ = handle;
  return 0;
}

int OutputFolder::TakeDeadLock(const Name& name, RunLock& lock, std::string& content) const {
  content.clear();
  const fs::path path = path_ / name;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return ENOENT;
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? EBUSY : ErrnoOf(error);
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(handle, &size) && size.QuadPart > 0 &&
      static_cast<std::uint64_t>(size.QuadPart) <= kLongestLockList) {
    content.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < content.size()) {
      DWORD got = 0;
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1 << 20));
      if (!ReadFile(handle, content.data() + done, want, &got, nullptr) || got == 0) break;
      done += got;
    }
    content.resize(done);
  }
  lock.Release();
  lock.handle_ = handle;
  return 0;
}

void OutputFolder::DropLock(const Name&, RunLock& lock) const {
  if (lock.handle_ != nullptr) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(lock.handle_, FileDispositionInfo, &disposition, sizeof disposition);
  }
  lock.Release();
}

bool RunLock::held() const { return handle_ != nullptr; }

void RunLock::Release() {
  if (handle_ != nullptr) CloseHandle(handle_);
  handle_ = nullptr;
}

FileIdentity RunLock::identity() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle_ == nullptr || !GetFileInformationByHandle(handle_, &info)) return {};
  return FileIdentity{.device = info.dwVolumeSerialNumber,
                      .inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
                      .known = true};
}

int RunLock::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(handle_, bytes.data(), want, &put, nullptr)) return LastErrno();
    if (put == 0) return EIO;
    bytes.remove_prefix(put);
  }
  return 0;
}

int SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return errno != 0 ? errno : EIO;
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return FlushFileBuffers(handle) ? 0 : LastErrno();
}

}  // namespace changetocon

#endif  // _WIN32
