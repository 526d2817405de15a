// Runs the command-line tool (the path in CHANGETOCON_CLI) in a folder and
// captures what a script would see. Every --json document it prints is
// checked against the report's schema, docs/report.schema.json: one that
// does not fit fails the test that ran it.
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

// True when the build found the schema's checker (Python with jsonschema);
// a cross build has none.
bool ReportCheckAvailable();
// Why `document` does not fit the report's schema, in the checker's words:
// one line a fault. Empty when it fits, or when there is no checker.
std::string ReportSchemaFaults(const std::string& document);

}  // namespace changetocon::testing
