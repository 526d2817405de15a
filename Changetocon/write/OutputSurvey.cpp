#include "Changetocon/write/OutputSurvey.h"

#include <chrono>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace changetocon {

namespace fs = std::filesystem;

namespace {

std::int64_t UnixSeconds(fs::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

#ifdef _WIN32
bool MarkedReadOnly(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Asks for the right to delete while sharing everything: the writer's own
// first step (a second name, or a rename over it) needs it, and only a
// program that holds the file without sharing deletion refuses it. The
// handle is closed at once; it never writes.
bool HeldByAnother(const fs::path& path) {
  HANDLE handle = CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
  }
  CloseHandle(handle);
  return false;
}
#endif

}  // namespace

StandingEntry LookAtEntry(const fs::path& path) {
  StandingEntry entry;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return entry;
  switch (status.type()) {
    case fs::file_type::regular: entry.kind = StandingEntry::Kind::File; break;
    case fs::file_type::symlink: entry.kind = StandingEntry::Kind::Link; break;
    case fs::file_type::directory: entry.kind = StandingEntry::Kind::Folder; break;
    default: entry.kind = StandingEntry::Kind::Other; break;
  }
  if (entry.kind == StandingEntry::Kind::File) {
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error) entry.size = size;
  }
  if (entry.kind == StandingEntry::Kind::File || entry.kind == StandingEntry::Kind::Link) {
    const fs::file_time_type time = fs::last_write_time(path, error);
    if (!error) entry.modified = UnixSeconds(time);
#ifdef _WIN32
    entry.readOnly = MarkedReadOnly(path);
    entry.inUse = HeldByAnother(path);
#endif
  }
  return entry;
}

bool FolderTakesNewFiles(const fs::path& folder) {
#ifdef _WIN32
  (void)folder;
  return true;
#else
  // Both: a new name needs the folder writable and searchable.
  return ::access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

}  // namespace changetocon
