#include "Changetocon/core/FileIdentity.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "Changetocon/core/NativeFile.h"
#else
#include <sys/stat.h>
#endif

namespace changetocon {

namespace fs = std::filesystem;

#ifdef _WIN32

FileIdentity IdentityOfHandle(void* handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetFileInformationByHandle(handle, &info)) return {};
  // FAT and exFAT derive a file's number from where its directory entry
  // lies, so a rename or a remount gives the same file another one; some
  // network redirectors answer 0 for every file. Only a volume that can
  // open files by their number keeps it for the file's life.
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
      !(flags & FILE_SUPPORTS_OPEN_BY_FILE_ID))
    return {};
  const std::uint64_t index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  if (index == 0) return {};
  return FileIdentity{.device = info.dwVolumeSerialNumber, .inode = index, .known = true};
}

FileIdentity IdentityOfPath(const fs::path& path) {
  // Backup semantics open folders too; no access right is needed to ask.
  HANDLE handle = CreateFileW(ExtendedPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = IdentityOfHandle(handle);
  CloseHandle(handle);
  return identity;
}

FileIdentity IdentityOfFile(std::FILE* file) {
  return IdentityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
}

#else  // POSIX

namespace {

FileIdentity IdentityOfStat(const struct stat& st) {
  return FileIdentity{
      .device = static_cast<std::uint64_t>(st.st_dev), .inode = static_cast<std::uint64_t>(st.st_ino), .known = true};
}

}  // namespace

FileIdentity IdentityOfPath(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return IdentityOfStat(st);
}

FileIdentity IdentityOfFile(std::FILE* file) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0) return {};
  return IdentityOfStat(st);
}

#endif

std::optional<std::string> FileKey(const fs::path& path) {
  const FileIdentity identity = IdentityOfPath(path);
  if (!identity.known) return std::nullopt;
  return std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

}  // namespace changetocon
