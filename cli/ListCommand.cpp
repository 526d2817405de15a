// list: each member of each package, what it is taken as, and the counts.
#include <algorithm>
#include <iostream>
#include <string>

#include "Commands.h"
#include "Messages.h"
#include "Printing.h"

namespace changetocon::cli {

namespace {

// What becomes of a member, as the conversion took it. A .YAR, .PRM or
// .CTL ahead of the row table reaches no row, and is not said to.
std::string MemberFate(const MemberListing& member, const std::string& base) {
  if (member.sparse) return "sparse file, not supported: skipped";
  if (!member.outputExtension) return "ignored";
  const std::string& extension = *member.outputExtension;
  const std::string kind = KindLabel(extension);
  if (member.duplicate) return kind + ", second of its kind: ignored";
  const std::string early = member.beforeRowTable ? ", before the row table" : "";
  if (member.noOutput) return kind + early + ": no " + extension;
  std::string fate = kind + " -> " + base + extension;
  if (member.beforeRowTable) fate += " (before the row table: not merged into " + base + ".con)";
  return fate;
}

}  // namespace

int RunList(const Options& options) {
  const EngineOptions engine = MakeEngineOptions(options);
  int status = 0;
  for (const std::string& package : options.packages) {
    const Listing listing = ListPackage(PathFromUtf8(package), kDefaultFlags, engine);
    const std::string base = OutputBaseName(PathFromUtf8(package).filename());
    std::cout << package << ":\n";
    for (const MemberListing& member : listing.members) {
      std::cout << "  " << member.name << "  " << member.size << "  " << MemberFate(member, base) << '\n';
    }
    if (listing.report.ok())
      for (const PackageSummary& summary : listing.report.packages) PrintCounters(summary);
    status = std::max(status, PrintDiagnostics(package, listing.report));
  }
  return status;
}

}  // namespace changetocon::cli
