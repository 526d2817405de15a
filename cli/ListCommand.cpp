// list: each member of each package, what it is taken as, and the counts.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>

#include "Changetocon/api/KindNames.h"
#include "Commands.h"
#include "Escape.h"
#include "JsonReport.h"
#include "Messages.h"
#include "Printing.h"
#include "TextWidth.h"

namespace changetocon::cli {

namespace {

// What becomes of a member, as the conversion took it. A .YAR, .PRM or
// .CTL ahead of the row table reaches no row, and is not said to.
// A link says its target first, as `tar -tv` does ("link to", "->").
std::string LinkText(const MemberListing& member) {
  const bool unreadable = member.linkTarget.empty() && member.linkUnresolved;
  const std::string target = unreadable ? std::string("a name that cannot be read whole") : QuoteNameAlways(member.linkTarget);
  switch (member.link) {
    case LinkKind::Hard:
      if (unreadable) return "hard link to " + target + ": skipped";
      return "hard link to " + target + (member.linkUnresolved ? ", no earlier file: skipped" : ", ");
    case LinkKind::Symbolic:
      return "symbolic link to " + target + ": skipped";
    case LinkKind::None:
      break;
  }
  return {};
}

std::string MemberFate(const MemberListing& member, const std::string& base) {
  if (member.unreadableName)
    return "name that cannot be read whole (header at offset " + std::to_string(member.headerOffset) +
           "): skipped";
  if (member.sparse) return "sparse file, not supported: skipped";
  if (member.link == LinkKind::Symbolic || member.linkUnresolved) return LinkText(member);
  if (member.link == LinkKind::Hard) {
    MemberListing plain = member;
    plain.link = LinkKind::None;
    return LinkText(member) + MemberFate(plain, base);
  }
  if (!member.kind) return "ignored";
  const std::string& extension = *member.outputExtension;  // given with the kind
  const std::string kind(KindName(*member.kind));
  if (member.empty) return kind + ", empty: ignored";
  if (member.duplicate) return kind + ", second of its kind: ignored";
  const std::string early = member.beforeRowTable ? ", before the row table" : "";
  if (member.noOutput) return kind + early + ": no " + extension;
  std::string fate = kind;
  fate.append(" -> ").append(QuoteName(base + extension));
  if (member.beforeRowTable)
    fate.append(" (before the row table: not merged into ").append(QuoteName(base + ".con")).append(")");
  return fate;
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  const std::string pad(width - std::min(width, DisplayWidth(text)), ' ');
  return right ? pad + text : text + pad;
}

// "  NAME  SIZE  KIND -> OUTPUT", names and sizes in aligned columns; with
// `offsets` (-v) the offset of each member's header in the tar archive
// after the size, as a column of its own.
void PrintMembers(const std::vector<MemberListing>& members, const std::string& base, bool offsets) {
  std::vector<std::string> names;
  std::size_t nameWidth = 0, sizeWidth = 0, offsetWidth = 0;
  for (const MemberListing& member : members) {
    names.push_back(member.unreadableName ? std::string() : QuoteName(member.name));
    nameWidth = std::max(nameWidth, DisplayWidth(names.back()));
    sizeWidth = std::max(sizeWidth, std::to_string(member.size).size());
    offsetWidth = std::max(offsetWidth, std::to_string(member.headerOffset).size());
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    const MemberListing& member = members[i];
    std::cout << "  " << Padded(names[i], nameWidth, false) << "  "
              << Padded(std::to_string(member.size), sizeWidth, true) << "  ";
    if (offsets) std::cout << "at " << Padded(std::to_string(member.headerOffset), offsetWidth, true) << "  ";
    std::cout << MemberFate(member, base) << '\n';
  }
}

// -q: the members' names alone, one to a line, as `tar -t` gives them; a
// member whose name cannot be read has none to give.
void PrintNames(const std::vector<MemberListing>& members) {
  for (const MemberListing& member : members)
    if (!member.unreadableName) std::cout << QuoteName(member.name) << '\n';
}

}  // namespace

int RunList(const Options& options) {
  const EngineOptions engine = MakeEngineOptions(options);
  const WarningLines warningLines = WarningLinesFor(options.quiet, options.verbose);
  int status = 0;
  std::vector<nlohmann::ordered_json> documents;
  for (const std::string& package : options.packages) {
    const Report listing = ListPackage(PathFromUtf8(package), ConvertOptions{}, engine);
    if (options.json) {
      status = std::max(status, PrintDiagnostics(package, listing, warningLines));
      documents.push_back(PackageJson(package, listing));
      continue;
    }
    const std::vector<MemberListing>& members = listing.packages.front().members;
    if (options.quiet) {
      // Names only; a heading for each package only when there are several,
      // as ls heads the listing of each of several folders.
      if (options.packages.size() > 1) {
        if (&package != &options.packages.front()) std::cout << '\n';
        std::cout << QuoteName(package) << ":\n";
      }
      PrintNames(members);
      FlushStandardOutput();
      status = std::max(status, PrintDiagnostics(package, listing, warningLines));
      continue;
    }
    // Every member, then the counts, then what went wrong.
    std::cout << QuoteName(package) << ":\n";
    PrintMembers(members, OutputBaseName(PackageFileName(PathFromUtf8(package))), options.verbose);
    if (listing.ok())
      for (const PackageSummary& summary : listing.packages) PrintCounters(summary, std::cout);
    FlushStandardOutput();
    status = std::max(status, PrintDiagnostics(package, listing, warningLines));
  }
  if (options.json) PrintJsonDocument("list", status, documents);
  return status;
}

}  // namespace changetocon::cli
