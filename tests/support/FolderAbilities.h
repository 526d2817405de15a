// What a folder's file system can do, found by trying it there: tests that
// need symbolic links, hard links, modes, owners, a name in any script or a
// rename that replaces a name at once skip themselves on a volume that has
// none (FAT, exFAT and NTFS through FUSE), saying why.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace changetocon::testing {

// Each leaves `folder` as it found it, and returns why the call failed
// there, or nothing when the folder can.
std::optional<std::string> CannotMakeSymlinks(const std::filesystem::path& folder);
std::optional<std::string> CannotMakeHardLinks(const std::filesystem::path& folder);
std::optional<std::string> CannotTakeName(const std::filesystem::path& folder, const std::filesystem::path& name);
#ifndef _WIN32
// A mode set with chmod is read back as set, and a new file's follows the umask.
std::optional<std::string> CannotKeepModes(const std::filesystem::path& folder);
// A file given to another owner and group is read back with them.
std::optional<std::string> CannotKeepOwners(const std::filesystem::path& folder);
// Two names swapped in one step (renameat2 with RENAME_EXCHANGE).
std::optional<std::string> CannotSwapNames(const std::filesystem::path& folder);
// A name replaced by rename(2) again and again is never found missing by a
// reader beside it: the driver renames in one step, not unlink and link.
std::optional<std::string> CannotRenameOverAtOnce(const std::filesystem::path& folder);
#endif

}  // namespace changetocon::testing
