// What is checked once, before a command writes anything, so that a fault
// of the command line is said once rather than once per package.
#pragma once

#include <optional>

#include "Options.h"

namespace changetocon::cli {

// A package that is not a regular file (a pipe, /dev/stdin, a device) has
// no folder of its own to write beside: without -o it is a usage error.
// A missing -o folder is created, with its missing parents; one that is
// not a folder is a usage error. Returns the exit status when the command
// must not run.
std::optional<int> CheckOutputPlaces(const Options& options);

}  // namespace changetocon::cli
