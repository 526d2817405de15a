// What the command line asked for, apart from the run state of a command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::cli {

inline constexpr int kUsageError = 64;  // EX_USAGE

enum class Command { Convert, Unpack, List };

struct Options {
  Command command = Command::Convert;
  std::vector<std::string> packages;  // UTF-8, as given
  std::optional<std::string> outputDirectory;
  bool noStitch = false;
  bool noSpeed = false;
  bool verbose = false;
  bool quiet = false;
  std::uint64_t imageLimit = kDefaultImageLimit;
  unsigned jobs = 1;
  bool json = false;       // one JSON document on stdout instead of lines
  bool recursive = false;  // a folder given as PACKAGE: its subfolders too
  bool synchronous = false;
  // For each package: found in a folder given as PACKAGE, rather than named.
  std::vector<bool> foundInFolder;
};

// Prints `changetocon: WHAT` and where to read how it is right; returns 64.
int UsageError(const std::string& what);

// Parses the arguments (UTF-8) into `options`. Returns the exit status when
// the program is done already (help, version, a usage error), else nothing.
std::optional<int> ParseCommandLine(int argc, char** argv, Options& options);

// The tables the options ask a conversion to convert.
ConvertOptions ConversionTables(const Options& options);
// Limits and progress lines for the engine.
EngineOptions MakeEngineOptions(const Options& options);
// The output directory as a native path, when one was given.
std::optional<std::filesystem::path> OutputDirectory(const Options& options);

}  // namespace changetocon::cli
