// How outputs are named: a package's output files, the key of the set of
// files it writes, and names as the file system compares them. Below the
// writer and the output plan, which both name files through it.
#pragma once

#include <filesystem>
#include <string_view>

#include "Changetocon/write/FolderCase.h"

namespace changetocon {

// A name in a folder, in the platform's own units.
using NativeName = std::filesystem::path::string_type;

// The output file for a package file name and an extension: the name up to
// its last '.' (the whole name when it has none) plus the extension.
std::filesystem::path OutputPath(const std::filesystem::path& directory,
                                 const std::filesystem::path& packageFileName, std::string_view extension);

// Names the set of files a package writes into `directory`, whose folder
// compares names by `rule` (FolderNameCase): two packages write the same
// files exactly when their keys are equal.
std::filesystem::path OutputSetKey(const std::filesystem::path& directory,
                                   const std::filesystem::path& packageFileName, NameCase rule);

// A name as a folder that compares names by `rule` does: names with equal
// keys are one file there.
NativeName SameFileKey(NativeName name, NameCase rule);

// A name as the build platform's usual folders compare names (Windows
// folds case, Linux does not), for callers that have no folder to ask; a
// name meant for a folder is compared by the folder's own rule.
NameCase PlatformNameCase();
NativeName SameFileKey(NativeName name);

// True when both paths name the same directory entry.
bool SameDirectoryEntry(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace changetocon
