// The output folder on Windows: a handle held open, entries checked for
// reparse points before use.
#ifdef _WIN32
#include "Changetocon/write/OutputFolder.h"
#include "Changetocon/write/FolderFeatures.h"
#include "Changetocon/write/OutputNames.h"

#include "Changetocon/core/NativeFile.h"
#include "Changetocon/core/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>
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
// The rename with flags (Windows 10 1607), which the headers declare only
// for newer targets than this build's.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
}  // namespace

namespace {

// Fails a call that the test switch takes away as a FAT or exFAT volume
// answers it.
bool Unsupported() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

// Another program holding a file without sharing it (a virus scanner
// looking at a new file, the knitting software reading an output) lets go
// within moments: a call that meets it is tried again for about a second,
// in growing steps, before it fails. `call` returns false with the last
// error set. A rename over a file in use, or of one, is refused as access
// denied (the file system's answer, not a sharing check): `denied` waits
// for that too.
template <class Call>
bool Retrying(Call call, bool denied = false) {
  constexpr DWORD kPatience = 1000;  // ms
  DWORD waited = 0;
  for (DWORD step = 10;; step *= 2) {
    if (call()) return true;
    const DWORD error = GetLastError();
    const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      (denied && error == ERROR_ACCESS_DENIED);
    if (!held || waited >= kPatience) {
      SetLastError(error);
      return false;
    }
    const DWORD pause = std::min(step, kPatience - waited);
    Sleep(pause);
    waited += pause;
  }
}

// Opens the entry itself (a link is opened as a link) to look at it.
HANDLE OpenEntry(const fs::path& path, DWORD access, DWORD share) {
  return CreateFileW(ExtendedPath(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Whether another program holds the entry `path` open without sharing
// its deletion, so that it can be neither renamed nor replaced.
bool HeldByAnother(const fs::path& path) {
  HANDLE handle = OpenEntry(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// A rename over a file in use, or of one, is refused as access denied,
// the system's answer to a real lack of permission too: the files are
// asked which it was, so that "in use" is not reported as "no permission".
int RenameError(DWORD error, const fs::path& from, const fs::path& to) {
  if (error == ERROR_ACCESS_DENIED && (HeldByAnother(from) || HeldByAnother(to))) return EBUSY;
  return ErrnoOfWindowsError(error);
}

// The attributes of the entry `path` itself; INVALID_FILE_ATTRIBUTES with
// the last error set when it cannot be looked at.
DWORD AttributesOf(const fs::path& path) { return GetFileAttributesW(ExtendedPath(path).c_str()); }

bool SetAttributes(HANDLE handle, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // times left at 0: unchanged
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Renames the entry `from` to `name` in the folder `folder` in one step
// with POSIX semantics, replacing a file that others hold open with
// deletion shared (Windows 10 1607 and later, NTFS). Fails with
// ERROR_NOT_SUPPORTED or ERROR_INVALID_PARAMETER where the system or the
// volume has no such rename (FAT, exFAT, older systems).
bool PosixRename(const fs::path& from, HANDLE folder, const std::wstring& name) {
  if (!EnabledFolderFeatures().replacingRename) return Unsupported();
  HANDLE handle = INVALID_HANDLE_VALUE;
  Retrying([&] {
    handle = OpenEntry(from, DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) return false;
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::string buffer(bytes, '\0');
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->RootDirectory = folder;  // the name is taken in the folder held open
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), rename->FileName);
  const bool ok = Retrying(
      [&] { return SetFileInformationByHandle(handle, kFileRenameInfoEx, rename, static_cast<DWORD>(bytes)) != 0; },
      true);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  SetLastError(error);
  return ok;
}

bool NoPosixRename(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FUNCTION ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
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
  HANDLE handle = CreateFileW(ExtendedPath(where).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastWindowsErrno();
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
  HANDLE handle = CreateFileW(ExtendedPath(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) {
      if (KindOf(name) == EntryKind::Link) return ELOOP;
    }
    return ErrnoOfWindowsError(error);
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
    if (CreateDirectoryW(ExtendedPath(path).c_str(), nullptr)) {
      created = true;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
      return LastWindowsErrno();
    }
  }
  return ENOENT;
}

EntryKind OutputFolder::KindOf(const Name& name) const {
  const DWORD attributes = AttributesOf(path_ / name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? EntryKind::None : EntryKind::Other;
  }
  return KindOfAttributes(attributes);
}

FileIdentity OutputFolder::IdentityOf(const Name& name) const {
  HANDLE handle = OpenEntry(path_ / name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

std::FILE* OutputFolder::CreateNew(const Name& name) const {
  // CREATE_NEW fails on any existing entry, a link included. Made here
  // rather than by _wopen, whose errno folds a sharing violation, a
  // write-protected volume and a drive not ready into EACCES.
  HANDLE handle = CreateFileW(ExtendedPath(path_ / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = LastWindowsErrno();
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (file == nullptr) _close(fd);
  return file;
}

// Windows has no files without names.
std::FILE* OutputFolder::CreateUnnamed() const { return nullptr; }

int OutputFolder::LinkUnnamed(std::FILE*, const Name&) const { return EOPNOTSUPP; }

bool OutputFolder::IsReadOnly(const Name& name) const {
  const DWORD attributes = AttributesOf(path_ / name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

int OutputFolder::TakeAttributes(std::FILE* file, const Name& target) const {
  const DWORD old = AttributesOf(path_ / target);
  if (old == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : ErrnoOfWindowsError(error);
  }
  if (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
  // A read-only file is one its user asked to keep: it is never replaced
  // (as Windows' own rename refuses to).
  if (old & FILE_ATTRIBUTE_READONLY) return EACCES;
  if (!EnabledFolderFeatures().permissions) return 0;
  // Permissions are the folder's, inherited; a hidden or system output
  // stays so. Best effort: FAT keeps these marks, but a share may not.
  const DWORD marks = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (marks != 0) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
      SetAttributes(handle, (basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL) | marks);
  }
  return 0;
}

int OutputFolder::KeepAs(const Name& from, const Name& to) const {
  // A hard link to a reparse point may reach what it points to; the
  // caller moves a link aside instead.
  if (KindOf(from) == EntryKind::Link) return EOPNOTSUPP;
  // A file that another program holds without sharing deletion cannot be
  // replaced, and a second name of it could not be removed until it lets
  // go: it is waited for here, and refused before anything is made.
  HANDLE probe = INVALID_HANDLE_VALUE;
  Retrying([&] {
    probe = OpenEntry(path_ / from, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return probe != INVALID_HANDLE_VALUE;
  });
  if (probe == INVALID_HANDLE_VALUE) return LastWindowsErrno();
  CloseHandle(probe);
  const fs::path source = ExtendedPath(path_ / from);
  const fs::path target = ExtendedPath(path_ / to);
  // FAT and exFAT have no hard links: ERROR_INVALID_FUNCTION or ERROR_NOT_SUPPORTED.
  const bool ok = Retrying([&] {
    return EnabledFolderFeatures().hardLinks ? CreateHardLinkW(target.c_str(), source.c_str(), nullptr) != 0
                                             : Unsupported();
  });
  return ok ? 0 : LastWindowsErrno();
}

int OutputFolder::LinkFrom(const OutputFolder& from, const Name& fromName, const Name& to) const {
  // A hard link to a reparse point may reach what it points to.
  if (from.KindOf(fromName) != EntryKind::File) return EOPNOTSUPP;
  if (!EnabledFolderFeatures().hardLinks) return EOPNOTSUPP;  // as FAT and exFAT answer
  const fs::path source = ExtendedPath(from.path_ / fromName);
  const fs::path target = ExtendedPath(path_ / to);
  return Retrying([&] { return CreateHardLinkW(target.c_str(), source.c_str(), nullptr) != 0; }) ? 0 : LastWindowsErrno();
}

std::FILE* OutputFolder::OpenToRead(const Name& name) const {
  if (KindOf(name) != EntryKind::File) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = _wopen(ExtendedPath(path_ / name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "rb");
  if (file == nullptr) _close(fd);
  return file;
}

int OutputFolder::Replace(const Name& from, const Name& to, bool writeThrough) const {
  // Never over a read-only file, which Windows refuses to replace (though
  // not every system with its API does).
  const DWORD standing = AttributesOf(path_ / to);
  if (standing != INVALID_FILE_ATTRIBUTES && (standing & FILE_ATTRIBUTE_READONLY) &&
      !(standing & FILE_ATTRIBUTE_DIRECTORY))
    return EACCES;
  // Writing through is what MoveFileEx offers; a handle's rename has no such flag.
  if (!writeThrough) {
    if (PosixRename(path_ / from, handle_, to)) return 0;
    if (const DWORD error = GetLastError(); !NoPosixRename(error)) return RenameError(error, path_ / from, path_ / to);
  }
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (writeThrough) flags |= MOVEFILE_WRITE_THROUGH;
  const fs::path source = ExtendedPath(path_ / from);
  const fs::path target = ExtendedPath(path_ / to);
  const bool ok = Retrying([&] { return MoveFileExW(source.c_str(), target.c_str(), flags) != 0; }, true);
  return ok ? 0 : RenameError(GetLastError(), path_ / from, path_ / to);
}

int OutputFolder::Exchange(const Name&, const Name&) const { return ENOSYS; }

int OutputFolder::Remove(const Name& name) const {
  const fs::path path = path_ / name;
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastWindowsErrno();
  // A link to a folder (a junction, a directory symlink) is removed as a
  // folder; either way only the link goes, never what it points to.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    const fs::path folder = ExtendedPath(path);
    return Retrying([&] { return RemoveDirectoryW(folder.c_str()) != 0; }) ? 0 : LastWindowsErrno();
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  Retrying([&] {
    handle = OpenEntry(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (handle == INVALID_HANDLE_VALUE) return LastWindowsErrno();
  // A read-only file cannot be deleted: the mark goes first, and comes back
  // when the file stays (it failed, or another name of the file remains:
  // the mark belongs to the file, not to this name).
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  const bool readOnly = known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  if (readOnly) SetAttributes(handle, info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  const bool ok = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  const DWORD error = GetLastError();
  if (readOnly && (!ok || info.nNumberOfLinks > 1)) SetAttributes(handle, info.dwFileAttributes);
  CloseHandle(handle);
  return ok ? 0 : ErrnoOfWindowsError(error);
}

int OutputFolder::RemoveFolder(const Name& name) const {
  return RemoveDirectoryW(ExtendedPath(path_ / name).c_str()) ? 0 : LastWindowsErrno();
}

int OutputFolder::Sync() const { return 0; }  // the moves were made with MOVEFILE_WRITE_THROUGH

std::vector<OutputFolder::Name> OutputFolder::Names() const {
  // Listed by the system itself: the library's listing takes no \\?\ path.
  std::vector<Name> names;
  const fs::path pattern = ExtendedPath((path_.empty() ? fs::path(".") : path_) / L"*");
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

namespace {

// A removable drive (a stick) may be pulled at any moment, and Windows may
// still hold a lock file's latest entries in its cache while the files
// they list are made: there each entry is pushed out as it is appended.
bool OnRemovableDrive(const fs::path& path) {
  std::wstring root(path.native().size() + 2, L'\0');
  if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) return false;
  root.resize(std::wcslen(root.c_str()));
  return GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE;
}

}  // namespace

int OutputFolder::HoldLock(const Name& name, RunLock& lock) const {
  // Shared with nobody while the run lives, so nobody else can open it,
  // on every volume (FAT and exFAT too, and after the volume is mounted
  // again); it outlives a killed run, and its list then tells the next
  // run which files were that run's. Without locks (the test switch: a
  // share that does not keep them) it is shared.
  const DWORD share = EnabledFolderFeatures().locks ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const fs::path path = ExtendedPath(path_ / name);
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, share, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastWindowsErrno();
  lock.Release();
  lock.handle_ = handle;
  lock.syncEach_ = OnRemovableDrive(path);
  return 0;
}

int OutputFolder::TakeDeadLock(const Name& name, RunLock& lock, std::string& content) const {
  content.clear();
  const fs::path path = path_ / name;
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastWindowsErrno();
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return ENOENT;
  // Opened shared with nobody, which only works once its run has let go
  // (a live run's handle shares nothing): no wait, a live run stays live.
  const bool locks = EnabledFolderFeatures().locks;
  const DWORD share = locks ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(ExtendedPath(path).c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, share,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION ? EBUSY : ErrnoOfWindowsError(error);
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
  return locks ? 0 : ENOLCK;
}

void OutputFolder::DropLock(const Name&, RunLock& lock) const {
  if (lock.handle_ != nullptr) {
    // A read-only lock file (marked by hand, or copied so from a stick) goes too.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(lock.handle_, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
      SetAttributes(lock.handle_, info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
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
  syncEach_ = false;
}

int RunLock::Sync() { return FlushFileBuffers(handle_) ? 0 : LastWindowsErrno(); }

int RunLock::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(handle_, bytes.data(), want, &put, nullptr)) return LastWindowsErrno();
    if (put == 0) return EIO;
    bytes.remove_prefix(put);
  }
  return syncEach_ ? Sync() : 0;
}

int SyncFile(std::FILE* file) {
  ClearStreamError();
  if (std::fflush(file) != 0) return StreamError();
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return FlushFileBuffers(handle) ? 0 : LastWindowsErrno();
}

}  // namespace changetocon

#endif  // _WIN32
