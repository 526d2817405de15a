// Runs the command-line tool (the path in CHANGETOCON_CLI) in a folder and
// captures what a script would see.
#pragma once

#include <string>

#include "tests/support/PackageBuilder.h"

namespace changetocon::testing {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `changetocon ARGUMENTS` with `dir` as the working folder; stdout and
// stderr come back with Windows' "\r\n" turned into "\n".
CliRun RunCli(const TempDir& dir, const std::string& arguments);

}  // namespace changetocon::testing
