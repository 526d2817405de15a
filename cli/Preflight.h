// What is checked once, before a command writes anything, so that a fault
// of the command line is said once rather than once per package.
#pragma once

#include <optional>
#include <string>
#include <system_error>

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
// ..."), for the caller to say after "changetocon: DIR: ", with its errno.
struct FolderFault {
  std::string reason;
  int osError = 0;
};
std::optional<FolderFault> MakeOutputFolder(const Options& options);

// Says why the -o folder cannot be made, on stderr and, with --json, as a
// document of `command` in which every package failed for it. Returns 2.
int OutputFolderFailed(const Options& options, const std::string& command, const FolderFault& fault);

// The errno value of a file system error, as the engine reports them (a
// Windows error turned into the errno it stands for; EIO when none).
int ErrnoOf(const std::error_code& error);

}  // namespace changetocon::cli
