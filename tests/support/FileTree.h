// A folder's whole contents as one value, so that a test can say "nothing
// changed" or "exactly this is there" in one comparison.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace changetocon::testing {

// Every entry under `root` by relative name (with '/'): files with their
// contents, folders as "/", links as "-> target".
std::map<std::string, std::string> FileTree(const std::filesystem::path& root);

}  // namespace changetocon::testing
