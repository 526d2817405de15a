// What one file or folder is, whatever the name it is reached by: two
// paths through a link, a bind mount or another spelling give one key.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace changetocon {

// The device and inode of what `path` names (links followed), or on
// Windows its volume serial number and file index, as text; nothing when
// it cannot be looked at (missing, no permission).
std::optional<std::string> FileKey(const std::filesystem::path& path);

}  // namespace changetocon
