// What tells one file or folder from another across its names: device and
// inode (on Windows the volume serial number and the file index), of an
// open file or of what a path leads to. Two paths through a link, a bind
// mount or another spelling give one identity. On Windows it is unknown on
// volumes whose file numbers change with a rename or a remount (FAT, exFAT).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace changetocon {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity&) const = default;
};

// What identifies an open file; unknown where the system does not say.
FileIdentity IdentityOfFile(std::FILE* file);

// What identifies the file or folder `path` leads to (links followed);
// unknown when it cannot be looked at (missing, no permission).
FileIdentity IdentityOfPath(const std::filesystem::path& path);

#ifdef _WIN32
// What identifies the file open through the Windows handle `handle`.
FileIdentity IdentityOfHandle(void* handle);
#endif

// IdentityOfPath as text, "DEVICE:INODE", for keys; nothing when unknown.
std::optional<std::string> FileKey(const std::filesystem::path& path);

}  // namespace changetocon
