// The packages a command line names, as users give them: a folder stands for
// the .001 files in it, and on Windows, where the shell leaves wildcards to
// the program, "*" and "?" are expanded here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace changetocon::cli {

// Each argument (UTF-8) in turn: a folder gives the ".001" files directly
// inside it (with `recursive`, in its subfolders as well), sorted by name;
// on Windows a name with "*" or "?" in its last part gives the matching
// entries, sorted by name; anything else stays as it is. A folder without a
// package is reported on stderr; a folder that cannot be read is kept as an
// argument, so that opening it fails like any package that cannot be opened.
// `foundInFolder`, when given, receives for each package whether it was
// found in a folder rather than named (or matched by a wildcard).
std::vector<std::string> ExpandPackageArguments(const std::vector<std::string>& arguments, bool recursive,
                                                std::vector<bool>* foundInFolder = nullptr);

// What is wrong with the packages' use of "-", the standard input: given
// twice (it can be read once), or a terminal, whose keyboard holds no
// package. Nothing when it is fine or not given.
std::optional<std::string> StandardInputFault(const std::vector<std::string>& packages);

// Whether `name` matches the wildcard `pattern` ("*": any run of
// characters, "?": one character), ASCII letters compared without case, as
// Windows compares file names.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace changetocon::cli
