// Making an output folder that a user named, for both front ends.
#pragma once

#include <filesystem>
#include <system_error>

namespace changetocon::frontend {

// `folder` and its missing parents, as `mkdir -p` makes them. On a failure
// the folders made here are removed again, deepest first, and the reason
// is returned; a folder that cannot be looked at (a name too long, a loop
// of links, a file on the way, no permission) is such a failure, never an
// exception.
std::error_code MakeFolders(const std::filesystem::path& folder);

}  // namespace changetocon::frontend
