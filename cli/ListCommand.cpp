// list: each member of each package, what it is taken as, and the counts.
#include <algorithm>
#include <iostream>

#include "Commands.h"
#include "Messages.h"
#include "Printing.h"

namespace changetocon::cli {

int RunList(const Options& options) {
  const EngineOptions engine = MakeEngineOptions(options);
  int status = 0;
  for (const std::string& package : options.packages) {
    const Listing listing = ListPackage(PathFromUtf8(package), kDefaultFlags, engine);
    const std::string base = OutputBaseName(PathFromUtf8(package).filename());
    std::cout << Printable(package) << ":\n";
    for (const MemberListing& member : listing.members) {
      std::cout << "  " << Printable(member.name) << "  " << member.size << "  ";
      if (!member.outputExtension) {
        std::cout << "ignored\n";
      } else if (member.duplicate) {
        std::cout << KindLabel(*member.outputExtension) << ", second of its kind: ignored\n";
      } else {
        std::cout << KindLabel(*member.outputExtension) << " -> " << Printable(base) << *member.outputExtension << '\n';
      }
    }
    if (listing.report.ok())
      for (const PackageSummary& summary : listing.report.packages) PrintCounters(summary);
    FlushStandardOutput();
    status = std::max(status, PrintDiagnostics(package, listing.report));
  }
  return status;
}

}  // namespace changetocon::cli
