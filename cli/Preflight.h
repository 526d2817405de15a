// What is checked once, before a command writes anything, so that a fault
// of the command line is said once rather than once per package.
#pragma once

#include <optional>
#include <string>

#include "Options.h"

namespace changetocon::cli {

// A package that is not a regular file (a pipe, /dev/stdin, a device, "-"), or
// one named in /dev or /proc, has no folder of its own to write beside: without -o it is a usage error; so
// is an -o that names something other than a folder. Returns the exit
// status when the command must not run.
std::optional<int> CheckOutputPlaces(const Options& options);
// Makes a missing -o folder, with its missing parents, once the command is
// known to run. When it cannot be made, the folders made on the way are
// removed again and the reason is returned ("cannot create the folder:
// ..."), for the caller to say after "changetocon: DIR: ".
std::optional<std::string> MakeOutputFolder(const Options& options);


}  // namespace changetocon::cli
