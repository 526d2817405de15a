// Which files a folder stands for when a user gives a folder of packages:
// one rule for the command line and the windows.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace changetocon {

// Whether `path` names a package by its name: it ends in ".001".
bool HasPackageName(const std::filesystem::path& path);

// The packages of `folder`: the regular files (or links to them) with a
// package's name directly in it, and with `recursive` in its subfolders
// too (links to folders are not followed), sorted by path. Nothing when the
// folder (or a subfolder) cannot be read.
std::optional<std::vector<std::filesystem::path>> PackagesInFolder(const std::filesystem::path& folder,
                                                                    bool recursive = false);

}  // namespace changetocon
