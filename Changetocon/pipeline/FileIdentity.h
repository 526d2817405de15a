// What tells one file from another across its names: device and inode
// (on Windows the volume serial number and the file index).
#pragma once

#include <cstdint>
#include <cstdio>

namespace changetocon {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity&) const = default;
};

// What identifies an open file; unknown where the system does not say.
FileIdentity IdentityOfFile(std::FILE* file);

}  // namespace changetocon
