/*
 * Turns a path into comparable text from the system's volume and file numbers; a failed lookup
 * gives nothing, never a partial key.
 */
#include "Changetocon/pipeline/FileKey.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace changetocon {

std::optional<std::string> FileKey(const std::filesystem::path& path) {
#ifdef _WIN32
  // Backup semantics open folders too; no access right is needed to ask.
  const HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL known = GetFileInformationByHandle(handle, &info);
  // Closed before the result is tested, so the failure return below does not leak the handle.
  CloseHandle(handle);
  if (!known) return std::nullopt;
  // The index comes in two 32-bit halves, widened before the shift to keep the high one: high 1,
  // low 5 gives 4294967301.
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string((static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
#else
  struct stat facts {};
  // stat follows links, so a dangling link gives nothing.
  if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
  return std::to_string(static_cast<unsigned long long>(facts.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(facts.st_ino));
#endif
}

}  // namespace changetocon
