// How outputs are named: a package's output files, the key of the set of
// files it writes, and names as the file system compares them. Below the
// writer and the output plan, which both name files through it.
#pragma once

#include <filesystem>
#include <string_view>

namespace changetocon {

// A name in a folder, in the platform's own units.
using NativeName = std::filesystem::path::string_type;

// The output file for a package file name and an extension: the name up to
// its last '.' (the whole name when it has none) plus the extension.
std::filesystem::path OutputPath(const std::filesystem::path& directory,
                                 const std::filesystem::path& packageFileName, std::string_view extension);

// Names the set of files a package writes into `directory`: two packages
// write the same files exactly when their keys are equal (on Windows,
// names that differ only in case are one file).
std::filesystem::path OutputSetKey(const std::filesystem::path& directory,
                                   const std::filesystem::path& packageFileName);

// A name as the file system compares names: in lower case on Windows,
// where names that differ only in case are one file; elsewhere as it is.
NativeName SameFileKey(NativeName name);

// True when both paths name the same directory entry.
bool SameDirectoryEntry(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace changetocon
