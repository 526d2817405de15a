// unpack: every member of each package under its own name, and KnitCA1.tar.
#include <algorithm>
#include <iostream>

#include "Commands.h"
#include "Printing.h"

namespace changetocon::cli {

int RunUnpack(const Options& options) {
  const EngineOptions engine = MakeEngineOptions(options);
  int status = 0;
  for (const std::string& package : options.packages) {
    const Report report = UnpackPackage(PathFromUtf8(package), OutputDirectory(options), engine);
    PrintWarnings(package, report);
    PrintWritten(package, report, options.quiet);
    status = std::max(status, PrintErrors(package, report));
  }
  return status;
}

}  // namespace changetocon::cli
