// list: each member of each package, what it is taken as, and the counts.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>

#include "Commands.h"
#include "Escape.h"
#include "JsonReport.h"
#include "Messages.h"
#include "Printing.h"

namespace changetocon::cli {

namespace {

// What becomes of a member, as the conversion took it. A .YAR, .PRM or
// .CTL ahead of the row table reaches no row, and is not said to.
std::string MemberFate(const MemberListing& member, const std::string& base) {
  if (member.unreadableName)
    return "long name that cannot be read whole (header at offset " + std::to_string(member.headerOffset) +
           "): skipped";
  if (member.sparse) return "sparse file, not supported: skipped";
  if (!member.outputExtension) return "ignored";
  const std::string& extension = *member.outputExtension;
  const std::string kind = KindLabel(extension);
  if (member.empty) return kind + ", empty: ignored";
  if (member.duplicate) return kind + ", second of its kind: ignored";
  const std::string early = member.beforeRowTable ? ", before the row table" : "";
  if (member.noOutput) return kind + early + ": no " + extension;
  std::string fate = kind + " -> " + base + extension;
  if (member.beforeRowTable) fate += " (before the row table: not merged into " + base + ".con)";
  return fate;
}

// Columns on a terminal: a code point takes one column, the wide scripts
// (Chinese, Japanese, Korean, full-width forms) two.
std::size_t DisplayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i)
      code = (code << 6) | (static_cast<std::uint8_t>(text[at + i]) & 0x3F);
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
    width += wide ? 2 : 1;
    at += length;
  }
  return width;
}

std::string Padded(const std::string& text, std::size_t width, bool right) {
  const std::string pad(width - std::min(width, DisplayWidth(text)), ' ');
  return right ? pad + text : text + pad;
}

// "  NAME  SIZE  KIND -> OUTPUT", names and sizes in aligned columns.
void PrintMembers(const std::vector<MemberListing>& members, const std::string& base) {
  std::vector<std::string> names;
  std::size_t nameWidth = 0, sizeWidth = 0;
  for (const MemberListing& member : members) {
    names.push_back(EscapeName(member.name));
    nameWidth = std::max(nameWidth, DisplayWidth(names.back()));
    sizeWidth = std::max(sizeWidth, std::to_string(member.size).size());
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    const MemberListing& member = members[i];
    std::cout << "  " << Padded(names[i], nameWidth, false) << "  "
              << Padded(std::to_string(member.size), sizeWidth, true) << "  ";
    std::cout << MemberFate(member, EscapeName(base)) << '\n';
  }
}

}  // namespace

int RunList(const Options& options) {
  const EngineOptions engine = MakeEngineOptions(options);
  int status = 0;
  std::vector<nlohmann::ordered_json> documents;
  for (const std::string& package : options.packages) {
    const Report listing = ListPackage(PathFromUtf8(package), ConvertOptions{}, engine);
    if (options.json) {
      status = std::max(status, PrintDiagnostics(package, listing));
      documents.push_back(PackageJson(package, listing));
      continue;
    }
    // Every member, then the counts, then what went wrong.
    std::cout << EscapeName(package) << ":\n";
    PrintMembers(listing.packages.front().members, OutputBaseName(PathFromUtf8(package).filename()));
    if (listing.ok())
      for (const PackageSummary& summary : listing.packages) PrintCounters(summary, std::cout);
    FlushStandardOutput();
    status = std::max(status, PrintDiagnostics(package, listing));
  }
  if (options.json) PrintJsonDocument("list", status, documents);
  return status;
}

}  // namespace changetocon::cli
