#include "JsonReport.h"

#include <iostream>

#include "Escape.h"
#include "Messages.h"

namespace changetocon::cli {

namespace {

using json = nlohmann::ordered_json;

json MembersJson(const std::vector<MemberListing>& members, const std::string& base) {
  json list = json::array();
  for (const MemberListing& member : members) {
    // The output the member feeds, as `list` says it: none for a member
    // ignored, skipped, second of its kind, or with nothing to write.
    const bool taken = member.outputExtension && !member.duplicate && !member.noOutput && !member.sparse &&
                       !member.empty && !member.unreadableName && member.link != LinkKind::Symbolic &&
                       !member.linkUnresolved;
    std::string kind = "ignored";
    if (member.unreadableName) kind = "unreadable name";
    else if (member.sparse) kind = "sparse file";
    else if (member.outputExtension) kind = KindLabel(*member.outputExtension);
    json entry = {
        {"name", member.unreadableName ? json(nullptr) : json(JsonText(member.name))},
        {"size", member.size},
        {"kind", kind},
        {"output", taken ? json(JsonText(base + *member.outputExtension)) : json(nullptr)},
        {"duplicate", member.duplicate},
        {"beforeRowTable", member.beforeRowTable},
    };
    // Said only of the names it concerns, so that the usual entry keeps its keys.
    if (!IsUtf8(member.name)) entry["nameEscaped"] = true;
    if (member.unreadableName) entry["headerOffset"] = member.headerOffset;
    if (member.link != LinkKind::None) {
      entry["link"] = member.link == LinkKind::Hard ? "hard" : "symbolic";
      entry["linkTarget"] = member.linkTarget.empty() && member.linkUnresolved ? json(nullptr) : json(JsonText(member.linkTarget));
      if (member.link == LinkKind::Hard) entry["linkResolved"] = !member.linkUnresolved;
    }
    list.push_back(std::move(entry));
  }
  return list;
}

json CountsJson(const PackageSummary& summary) {
  if (summary.code != ResultCode::Success) return nullptr;
  const ConversionCounters& c = summary.counters;
  return {{"rows", c.rows},
          {"yarnRows", c.yarnRows},
          {"parameterRecords", c.parameterRecords},
          {"controlRecords", c.controlRecords},
          {"dstProduced", c.dstProduced}};
}

json SummaryJson(const std::string& package, const PackageSummary& summary) {
  const std::string base = OutputBaseName(summary.package.filename());
  return {{"package", JsonText(package)},
          {"status", static_cast<int>(summary.code)},
          {"members", MembersJson(summary.members, base)},
          {"counts", CountsJson(summary)}};
}

}  // namespace

json PackageJson(const std::string& package, const Report& report) {
  json object;
  if (!report.packages.empty()) {
    object = SummaryJson(package, report.packages.front());
  } else {
    object = {{"package", JsonText(package)}, {"members", json::array()}, {"counts", nullptr}};
  }
  object["status"] = static_cast<int>(report.code);
  object["second"] = nullptr;
  if (report.packages.size() > 1) {
    const PackageSummary& second = report.packages[1];
    object["second"] = SummaryJson(PathToUtf8(second.package), second);
  }
  json written = json::array();
  for (const std::filesystem::path& path : report.written) written.push_back(JsonText(PathToUtf8(path)));
  object["written"] = written;
  json removed = json::array();
  for (const std::filesystem::path& path : report.removed) removed.push_back(JsonText(PathToUtf8(path)));
  object["removed"] = removed;
  json recovered = json::array();
  for (const RecoveredSet& set : report.recovered)
    recovered.push_back({{"folder", JsonText(set.folder)},
                         {"kind", set.kind == RecoveryKind::Completed ? "completed" : "undone"},
                         {"files", set.files}});
  object["recovered"] = recovered;
  json warnings = json::array();
  for (const Warning& warning : report.warnings)
    warnings.push_back({{"file", JsonText(warning.file.empty() ? package : warning.file)},
                        {"member", JsonText(warning.member)},
                        {"row", warning.row ? json(*warning.row) : json(nullptr)},
                        {"message", JsonText(DescribeWarning(warning))}});
  object["warnings"] = warnings;
  json errors = json::array();
  for (const Problem& problem : report.errors)
    errors.push_back({{"file", JsonText(problem.file.empty() ? package : problem.file)},
                      {"member", JsonText(problem.member)},
                      {"message", JsonText(DescribeProblem(problem))}});
  object["errors"] = errors;
  return object;
}

json FolderFailureJson(const std::string& package, const std::string& folder, const std::string& reason) {
  Report report;
  report.code = ResultCode::Failed;
  json object = PackageJson(package, report);
  object["errors"] = json::array({{{"file", JsonText(folder)}, {"member", ""}, {"message", JsonText(reason)}}});
  return object;
}

void PrintJsonDocument(const std::string& command, int status, const std::vector<nlohmann::ordered_json>& packages) {
  std::size_t failed = 0;
  for (const json& package : packages) failed += package["status"] != 0;
  const json document = {
      {"version", 1},
      {"command", command},
      {"status", status},
      {"summary", {{"packages", packages.size()}, {"succeeded", packages.size() - failed}, {"failed", failed}}},
      {"packages", packages},
  };
  // Names that are not UTF-8 (a member named in another code page) are
  // escaped where they are put in (JsonText); any other stray byte becomes
  // U+FFFD rather than stop the document.
  std::cout << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace changetocon::cli
