// unpack: every member of each package under its own name, and KnitCA1.tar.
#include <algorithm>
#include <iostream>
#include <map>

#include "Commands.h"
#include "Escape.h"
#include "Interrupts.h"
#include "Messages.h"
#include "Preflight.h"
#include "Printing.h"

namespace changetocon::cli {

int RunUnpack(const Options& options) {
  if (const std::optional<int> refused = CheckOutputPlaces(options)) return *refused;
  if (const std::optional<int> failed = MakeOutputFolder(options)) return *failed;
  const EngineOptions engine = MakeEngineOptions(options);
  int status = 0;
  std::size_t failed = 0;
  std::size_t finished = 0;
  // Every package writes KnitCA1.tar, and members of one name may meet too:
  // a file written for an earlier package of this run and replaced by a
  // later one is never lost without a word.
  std::map<std::filesystem::path, std::string> writtenFor;
  for (const std::string& package : options.packages) {
    if (InterruptRequested()) break;
    const Report report = UnpackPackage(PathFromUtf8(package), OutputDirectory(options), engine);
    for (const std::filesystem::path& file : report.written) {
      const auto [found, added] = writtenFor.try_emplace(file.lexically_normal(), package);
      if (!added && found->second != package) {
        std::cerr << "changetocon: " << QuoteName(package) << ": "
                  << UnpackReplaces(QuoteName(PathToUtf8(file)), QuoteName(found->second)) << '\n';
        found->second = package;
      }
    }
    PrintWarnings(package, report);
    PrintWritten(package, report, options.quiet);
    status = std::max(status, PrintErrors(package, report));
    if (report.code != ResultCode::Success) ++failed;
    if (report.code != ResultCode::Cancelled) ++finished;
  }
  const std::size_t count = options.packages.size();
  if (InterruptRequested()) {
    status = InterruptExitStatus();
    std::cerr << "changetocon: " << Interrupted(finished, count) << '\n';
  } else if (failed > 0 && count > 1) {
    std::cerr << "changetocon: " << PackagesFailed(failed, count) << '\n';
  }
  return status;
}

}  // namespace changetocon::cli
