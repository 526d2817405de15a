// Paths as text: messages and command lines carry UTF-8, the file system
// takes native paths (wide on Windows, so any script in a name works).
// Neither direction throws: on Windows what is not UTF-8 (or, the other
// way, a lone surrogate) becomes U+FFFD; on Linux a name is its bytes.
#pragma once

#include <filesystem>
#include <string>

#include "Changetocon/core/Utf8Text.h"

namespace changetocon {

// The path as UTF-8 text, for messages.
std::string PathToUtf8(const std::filesystem::path& path);
// The native path named by UTF-8 text.
std::filesystem::path PathFromUtf8(const std::string& utf8);
// The text of an errno value.
std::string OsErrorText(int error);

// The standard input as a package: a path of exactly "-", as Unix tools
// take it ("./-" is a file named "-"). It has no folder to write beside
// and no second package "ppp" beside it.
bool IsStandardInput(const std::filesystem::path& package);
// The file name a package's outputs are named after: its own, or "stdin"
// for the standard input, as "/dev/stdin" names them.
std::filesystem::path PackageFileName(const std::filesystem::path& package);

}  // namespace changetocon
