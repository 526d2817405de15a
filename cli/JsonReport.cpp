/*
 * Builds the ordered JSON objects for packages, members, warnings and errors, and prints them as
 * one document. A Report enters through PackageJson, which calls the small builders in the unnamed
 * namespace; UnpackJson and FailureJson start from its result and overwrite single fields, so all
 * three give the same top-level keys. The caller gathers these objects for the whole command and
 * hands them to PrintJsonDocument once, at the end, since a second call would leave two documents
 * on stdout. Names pass through JsonText on the way in, and null marks a value that does not apply
 * or is not known.
 */
#include "JsonReport.h"

#include <iostream>

#include "Changetocon/api/KindNames.h"
#include "Escape.h"
#include "Messages.h"

namespace changetocon::cli {

namespace {

using json = nlohmann::ordered_json;

// `base` is the package's output name without extension: with base "abc" and extension ".con" the
// entry's output is "abc.con".
json MemberJson(const MemberListing& member, const std::string& base) {
  // The output the member feeds, as `list` says it: none for a member
  // ignored, skipped, second of its kind, or with nothing to write.
  const bool taken = member.kind && !member.duplicate && !member.noOutput && !member.sparse &&
                     !member.empty && !member.unreadableName && member.link != LinkKind::Symbolic &&
                     !member.linkUnresolved;
  // The order matters: an unreadable name wins over a sparse file, and that over the kind. A link
  // gets no word of its own here; it keeps the kind it was given, and the "link" key below tells
  // the rest.
  std::string kind = "ignored";
  if (member.unreadableName) kind = "unreadable name";
  else if (member.sparse) kind = "sparse file";
  else if (member.kind) kind = KindName(*member.kind);
  // The extension is dereferenced only in the `taken` arm, which requires a kind, and the
  // extension is given with the kind. Reading it for an ignored member would read an empty
  // optional.
  json entry = {
      {"name", member.unreadableName ? json(nullptr) : json(JsonText(member.name))},
      {"size", member.size},
      {"kind", kind},
      {"output", taken ? json(JsonText(base + *member.outputExtension)) : json(nullptr)},
      {"duplicate", member.duplicate},
      {"beforeRowTable", member.beforeRowTable},
  };
  // Said only of the names it concerns, so that the usual entry keeps its keys.
  if (!IsUtf8Text(member.name)) entry["nameEscaped"] = true;
  // With "name" null, the header's offset is what tells this member from another.
  if (member.unreadableName) entry["headerOffset"] = member.headerOffset;
  if (member.link != LinkKind::None) {
    entry["link"] = member.link == LinkKind::Hard ? "hard" : "symbolic";
    // Null only when the target is both empty and unresolved, that is, when its name could not be
    // read; a target that was read but matches no earlier file is still given as text.
    entry["linkTarget"] = member.linkTarget.empty() && member.linkUnresolved ? json(nullptr) : json(JsonText(member.linkTarget));
    if (member.link == LinkKind::Hard) entry["linkResolved"] = !member.linkUnresolved;
  }
  return entry;
}

json MembersJson(const std::vector<MemberListing>& members, const std::string& base) {
  // Made an array from the start, so that a package without members gives [] and not the null of a
  // default json value. The lists in PackageJson do the same.
  json list = json::array();
  for (const MemberListing& member : members) list.push_back(MemberJson(member, base));
  return list;
}

json CountsJson(const PackageSummary& summary) {
  // Null and not zeros, so that a script can tell a package that was not converted from one that
  // holds no rows.
  if (summary.code != ResultCode::Success) return nullptr;
  const ConversionCounters& c = summary.counters;
  return {{"rows", c.rows},
          {"yarnRows", c.yarnRows},
          {"parameterRecords", c.parameterRecords},
          {"controlRecords", c.controlRecords},
          {"dstProduced", c.dstProduced}};
}

json SummaryJson(const std::string& package, const PackageSummary& summary) {
  // The base comes from the summary's own path, not from the `package` text, so a second package
  // lists outputs under its own name.
  const std::string base = OutputBaseName(PackageFileName(summary.package));
  return {{"package", JsonText(package)},
          {"status", static_cast<int>(summary.code)},
          {"members", MembersJson(summary.members, base)},
          {"counts", CountsJson(summary)}};
}

// The system's error as its symbolic name, which is the same on every
// system, and its number, which is not; null when no call failed.
json OsErrorJson(int error) {
  if (error == 0) return nullptr;
  const std::string_view name = ErrnoName(error);
  // ErrnoName gives an empty name for a number it does not know; the number is still reported
  // then, with a null name.
  return {{"name", name.empty() ? json(nullptr) : json(name)}, {"number", error}};
}

json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(JsonText(text)); }

// Puts a field in `entry` only when the entry's kind fills it: each kind
// always has the same keys.
class KindFields {
 public:
  KindFields(json& entry, ReportField fields) : entry_(entry), fields_(fields) {}
  // The value is worked out by the caller before the test, also for a field that is then dropped,
  // so the expressions passed in must hold for a problem or warning of whatever kind.
  void Put(ReportField field, json value) {
    if (Holds(fields_, field)) entry_[std::string(FieldName(field))] = std::move(value);
  }

 private:
  // A reference: the entry must outlive this object, and fields land in it in the order of the Put
  // calls.
  json& entry_;
  ReportField fields_;
};

// An error: its kind, where, the fields its kind fills, and a sentence.
json ProblemJson(const std::string& package, const Problem& p, const std::string& message) {
  json entry = {{"kind", KindName(p.kind)},
                {"file", JsonText(p.file.empty() ? package : p.file)},
                {"member", JsonText(p.member)}};
  KindFields fields(entry, DescribeKind(p.kind).fields);
  fields.Put(ReportField::Offset, p.offset);
  fields.Put(ReportField::Limit, p.limit);
  fields.Put(ReportField::Needed, p.needed);
  fields.Put(ReportField::Has, p.has);
  fields.Put(ReportField::CutShort, WordFor(p.cutShort));
  fields.Put(ReportField::PaxSize, TextOrNull(p.paxSize));
  fields.Put(ReportField::GzipFault, WordFor(p.gzipFault));
  fields.Put(ReportField::ZlibReason, TextOrNull(p.zlibReason));
  fields.Put(ReportField::OsError, OsErrorJson(p.osError));
  entry["message"] = JsonText(message);
  return entry;
}

json WarningJson(const std::string& package, const Warning& w) {
  json entry = {{"kind", KindName(w.kind)},
                {"file", JsonText(w.file.empty() ? package : w.file)},
                {"member", JsonText(w.member)},
                {"row", w.row ? json(*w.row) : json(nullptr)}};
  KindFields fields(entry, DescribeKind(w.kind).fields);
  fields.Put(ReportField::Offset, w.offset);
  fields.Put(ReportField::Count, w.count);
  fields.Put(ReportField::List, w.list);
  fields.Put(ReportField::ListFull, w.listFull);
  fields.Put(ReportField::Declared, w.declared);
  fields.Put(ReportField::Other, TextOrNull(w.other));  // MemberReplaced: null for the tar copy
  fields.Put(ReportField::NameFault, WordFor(w.nameFault));
  // Character 0 means that the warning concerns no character, hence null.
  fields.Put(ReportField::Character, w.character == 0 ? json(nullptr) : json(w.character));
  fields.Put(ReportField::CaseFolded, w.caseFolded);
  fields.Put(ReportField::OsError, OsErrorJson(w.osError));
  entry["message"] = JsonText(DescribeWarning(w));
  return entry;
}

}  // namespace

json PackageJson(const std::string& package, const Report& report) {
  json object;
  // The engine may report no package at all, as FailureJson's empty Report does; the keys are then
  // filled here so that scripts find them in either case.
  if (!report.packages.empty()) {
    object = SummaryJson(package, report.packages.front());
  } else {
    object = {{"package", JsonText(package)}, {"members", json::array()}, {"counts", nullptr}};
  }
  // Replaces the first package's own status with that of the whole report, so a failure of the
  // second package can show here while "second" keeps its own.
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
    recovered.push_back({{"folder", JsonText(set.folder)}, {"kind", WordFor(set.kind)}, {"files", set.files}});
  object["recovered"] = recovered;
  json warnings = json::array();
  for (const Warning& warning : report.warnings) warnings.push_back(WarningJson(package, warning));
  object["warnings"] = warnings;
  json errors = json::array();
  for (const Problem& problem : report.errors)
    errors.push_back(ProblemJson(package, problem, DescribeProblem(problem)));
  object["errors"] = errors;
  return object;
}

json UnpackJson(const std::string& package, const Report& report) {
  json object = PackageJson(package, report);
  object["counts"] = nullptr;  // unpack converts nothing, and counts nothing
  return object;
}

json FailureJson(const std::string& package, const Problem& problem, const std::string& message) {
  // An empty Report takes PackageJson through its branch without packages, which yields the usual
  // keys with empty lists; only the errors are then replaced.
  Report report;
  report.code = ResultCode::Failed;
  json object = PackageJson(package, report);
  object["errors"] = json::array({ProblemJson(package, problem, message)});
  return object;
}

json DocumentJson(const std::string& command, int status, const std::vector<nlohmann::ordered_json>& packages) {
  std::size_t failed = 0;
  // Each comparison adds 0 or 1: statuses 0, 2 and 0 give failed 1 and succeeded 2. `failed`
  // cannot exceed the number of packages, so the subtraction below does not wrap.
  for (const json& package : packages) failed += package["status"] != 0;
  return {
      {"version", 1},
      {"command", command},
      {"status", status},
      {"summary", {{"packages", packages.size()}, {"succeeded", packages.size() - failed}, {"failed", failed}}},
      {"packages", packages},
  };
}

void PrintJsonDocument(const std::string& command, int status, const std::vector<nlohmann::ordered_json>& packages) {
  const json document = DocumentJson(command, status, packages);
  // Names that are not UTF-8 (a member named in another code page) are
  // escaped where they are put in (JsonText); any other stray byte becomes
  // U+FFFD rather than stop the document.
  std::cout << document.dump(2, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

}  // namespace changetocon::cli
