/*
 * Turns engine reports into the sentences, table rows and file bytes that tell a user what a
 * conversion did. The wording comes from Say by language and text id, so the functions here decide
 * only which pieces appear, in what order and with which counts. For a batch, OutcomeOf sorts each
 * entry into one outcome, and both BatchHeadline and BatchResultsRow rely on it, so the totals and
 * the rows agree. MakeBatchResults gathers a finished batch into one value, which then passes
 * through BatchResultsText and BatchResultsFile to SaveBatchResults. Nothing is remembered between
 * calls.
 */
#include "ResultTexts.h"

#include <fstream>
#include <system_error>

#include "BatchList.h"
#include "Messages.h"

namespace changetocon::form {
namespace {

// Names beyond this number are replaced by one closing phrase, so the text stays short however
// many packages are chosen.
constexpr std::size_t kNamesInSelection = 3;

// Drops the folder and keeps the last path component, as UTF-8.
std::string Name(const std::filesystem::path& path) { return PathToUtf8(path.filename()); }

std::string Count(std::size_t n) { return std::to_string(n); }

// Puts the separator before every name but the first, so one file gives its bare name and an empty
// list gives an empty string.
std::string JoinNames(const std::vector<std::filesystem::path>& files, Language language) {
  std::string names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) names += Say(language, TextId::NameSeparator);
    names += Name(files[i]);
  }
  return names;
}

}  // namespace

// The order of the tests matters. A missing report must be ruled out before anything is read
// through it, and Cancelled is tested before ok() so that a cancelled package is never counted as
// a failure. Warnings matter only once the report is known to be ok.
Outcome OutcomeOf(const BatchEntry& entry) {
  if (!entry.report) return Outcome::NotStarted;
  if (entry.report->code == ResultCode::Cancelled) return Outcome::Cancelled;
  if (!entry.report->ok()) return Outcome::Failed;
  return entry.report->warnings.empty() ? Outcome::Converted : Outcome::WithWarnings;
}

std::string SelectionText(const std::vector<std::filesystem::path>& packages, Language language) {
  std::string text = Say(language, TextId::SelectionCount, {Count(packages.size())});
  for (std::size_t i = 0; i < packages.size() && i < kNamesInSelection; ++i) {
    if (i > 0) text += Say(language, TextId::NameSeparator);
    text += Name(packages[i]);
  }
  // With five packages the text has the count 5, three names and this phrase; with exactly three
  // it ends after the third name.
  if (packages.size() > kNamesInSelection) text += Say(language, TextId::SelectionMore);
  return text;
}

// A cancelled report gives an empty text and a failed one gives only its deciding problem.
// Otherwise the facts are built line by line: pattern size and rows, then records and the dst
// note, then early members and warnings together if there are any.
std::string FactsText(const Report& report, Language language) {
  if (report.code == ResultCode::Cancelled) return {};
  if (!report.ok()) return Say(language, TextId::CannotReadPackage, {DecidingProblemText(report, language)});
  ConversionCounters counters;
  std::vector<MemberListing> members;
  // Only the first package summary is described. Without one, the default counters and an empty
  // member list are used, so the code below needs no special case.
  if (!report.packages.empty()) {
    counters = report.packages.front().counters;
    members = report.packages.front().members;
  }

  // One dimension above zero is enough to show the size; the no-pattern text needs both to be
  // zero.
  std::string text = counters.patternWidth > 0 || counters.patternHeight > 0
                         ? Say(language, TextId::PatternSize, {Count(counters.patternWidth), Count(counters.patternHeight)})
                         : Say(language, TextId::NoPattern);
  text += Say(language, TextId::RowCounts, {Count(counters.rows), Count(counters.yarnRows)});
  text += '\n';
  text += Say(language, TextId::RecordCounts, {Count(counters.parameterRecords), Count(counters.controlRecords)});
  text += Say(language, counters.dstProduced ? TextId::DstWritten : TextId::DstNotWritten);

  // Members flagged beforeRowTable are named in a note of their own, so they are collected before
  // the warnings are counted.
  std::vector<std::filesystem::path> early;
  for (const MemberListing& member : members) {
    if (member.beforeRowTable) early.push_back(PathFromUtf8(member.name));
  }
  std::size_t otherWarnings = report.warnings.size();
  if (!early.empty()) {
    text += '\n';
    text += Say(language, TextId::EarlyMembersNote, {JoinNames(early, language)});
    // Takes one warning off the count for each early member, since the note already names it: 3
    // warnings and 1 early member leave 2 to report. The min keeps the unsigned count from
    // wrapping below zero when there are fewer warnings than early members.
    otherWarnings -= std::min(otherWarnings, early.size());
  }
  if (otherWarnings > 0) {
    // The warning count opens the third line itself, or joins the early members' note on it, so
    // the text never grows to a fourth line.
    if (early.empty()) {
      text += '\n';
    } else {
      text += Say(language, TextId::FactsSeparator);
    }
    text += Say(language, TextId::WarningCount, {Count(otherWarnings)});
  }
  return text;
}

// Compares the parent paths as they are written, without asking the disk, so two spellings of one
// folder count as different folders. A single file always yields its own parent.
std::optional<std::filesystem::path> CommonFolder(const std::vector<std::filesystem::path>& written) {
  if (written.empty()) return std::nullopt;
  const std::filesystem::path folder = written.front().parent_path();
  for (const std::filesystem::path& file : written) {
    if (file.parent_path() != folder) return std::nullopt;
  }
  return folder;
}

// With a common folder, the folder is named once and the bare file names share the next line. With
// several folders, a bare name would not say where its file went, so each file gets a line with
// its display path.
std::string WrittenText(const Report& report, Language language) {
  if (report.written.empty()) return Say(language, TextId::NoFilesWritten);
  const std::optional<std::filesystem::path> folder = CommonFolder(report.written);
  std::string text = Say(language, TextId::WroteFiles, {Count(report.written.size())});
  if (folder) {
    text += Say(language, TextId::IntoFolder, {DisplayPath(*folder)});
    text += Say(language, TextId::ListFollows);
    text += '\n';
    return text + JoinNames(report.written, language);
  }
  text += Say(language, TextId::ListFollows);
  for (const std::filesystem::path& file : report.written) {
    text += "\n";
    text += DisplayPath(file);
  }
  return text;
}

std::string SettledText(const Report& report, Language language) {
  std::string text;
  if (!report.removed.empty())
    text = Say(language, TextId::RemovedFiles, {Count(report.removed.size()), JoinNames(report.removed, language)});
  for (const RecoveredSet& set : report.recovered) {
    // The line break goes in only when something stands before it, so the text neither starts nor
    // ends with an empty line of its own, whether or not files were removed.
    if (!text.empty()) text += '\n';
    text += RecoveryText(set, language);
  }
  return text;
}

std::string ConversionDoneDetails(const Report& report, Language language) {
  std::string text = WrittenText(report, language);
  // SettledText is empty when nothing was removed or recovered; the test avoids a stray line break
  // in that case.
  if (const std::string settled = SettledText(report, language); !settled.empty()) {
    text += '\n';
    text += settled;
  }
  if (!report.warnings.empty()) {
    text += "\n\n";
    text += WarningsText(report, language);
  }
  return text;
}

// The index counts from zero and is shown from one: index 0 of 3 reads as package 1 of 3. A count
// of 0 or 1 uses the wording without numbers.
std::string ConvertingLine(const std::filesystem::path& package, std::size_t index, std::size_t count,
                           Language language) {
  if (count <= 1) return Say(language, TextId::Converting, {Name(package)});
  return Say(language, TextId::ConvertingOneOf, {Count(index + 1), Count(count), Name(package)});
}

std::string ConversionDoneLine(const Report& report, Language language) {
  // "转换完成：已写出 9 个文件到 D:\pat", and the warnings' count.
  std::string line = Say(language, TextId::DoneLine, {Count(report.written.size())});
  // When the files are spread over several folders the line gives only their number, as no single
  // folder would be true.
  if (const std::optional<std::filesystem::path> folder = CommonFolder(report.written)) {
    line += Say(language, TextId::IntoFolder, {DisplayPath(*folder)});
  }
  if (!report.warnings.empty()) line += Say(language, TextId::WarningsSuffix, {Count(report.warnings.size())});
  return line;
}

std::vector<std::string> NamesOf(const std::filesystem::path& package) {
  return {DisplayPath(package), Name(package)};
}

// Gathers the display path and bare name of each package, the common output folder, and the same
// two forms of each file named by an error. Duplicates are kept, so a package that also appears in
// an error is listed twice.
std::vector<std::string> NamesIn(const Report& report) {
  std::vector<std::string> names;
  for (const PackageSummary& summary : report.packages) {
    // NamesOf returns a fresh vector that lives for the whole loop, so its strings can be moved
    // out.
    for (std::string& name : NamesOf(summary.package)) names.push_back(std::move(name));
  }
  if (const std::optional<std::filesystem::path> folder = CommonFolder(report.written)) {
    names.push_back(DisplayPath(*folder));
  }
  for (const Problem& problem : report.errors) {
    // A problem need not name a file; an empty name would add empty strings to the list.
    if (problem.file.empty()) continue;
    const std::filesystem::path file = PathFromUtf8(problem.file);
    for (std::string& name : NamesOf(file)) names.push_back(std::move(name));
  }
  return names;
}

std::string ConversionFailedLine(const Report& report, Language language) {
  return Say(language, TextId::FailedLine, {DecidingProblemText(report, language)});
}

std::string BatchHeadline(const std::vector<BatchEntry>& entries, Language language) {
  // One slot for each Outcome, indexed by the enumerator's value. A new enumerator needs a larger
  // array here, a phrase below and a case in BatchResultsRow.
  std::size_t counts[5] = {};
  for (const BatchEntry& entry : entries) ++counts[static_cast<int>(OutcomeOf(entry))];
  const auto count = [&counts](Outcome outcome) { return counts[static_cast<int>(outcome)]; };
  // Every package that wrote its files counts as done; those with warnings
  // are among them, not beside them.
  const std::size_t warned = count(Outcome::WithWarnings);
  // With 4 packages converted cleanly and 2 with warnings, done is 6 and warned is 2. If all 6 had
  // warnings, the all-warned phrase would replace the number.
  const std::size_t done = count(Outcome::Converted) + warned;
  std::string text = Say(language, TextId::BatchHeadline, {Count(entries.size()), Count(done)});
  if (warned > 0) {
    text += warned == done ? Say(language, TextId::BatchAllWarned) : Say(language, TextId::BatchSomeWarned, {Count(warned)});
  }
  if (const std::size_t n = count(Outcome::Failed)) text += Say(language, TextId::BatchFailed, {Count(n)});
  if (const std::size_t n = count(Outcome::Cancelled)) text += Say(language, TextId::BatchCancelled, {Count(n)});
  if (const std::size_t n = count(Outcome::NotStarted)) text += Say(language, TextId::BatchNotStarted, {Count(n)});
  return text;
}

std::string OutputText(const std::filesystem::path& outputFolder, Language language) {
  return outputFolder.empty() ? Say(language, TextId::BesidePackages) : DisplayPath(outputFolder);
}

// OutcomeOf returns NotStarted exactly when there is no report, so the other cases may dereference
// entry.report without a test.
BatchRow BatchResultsRow(const BatchEntry& entry, Language language) {
  BatchRow row{.package = Name(entry.package)};
  const Outcome outcome = OutcomeOf(entry);
  switch (outcome) {
    case Outcome::Converted:
    case Outcome::WithWarnings:
      row.result = Say(language, outcome == Outcome::Converted ? TextId::OutcomeDone : TextId::OutcomeWarnings);
      // The warnings, then the removed files, before the written ones: a
      // row's list of nine written files fills the column, and what
      // follows it is cut off.
      if (outcome == Outcome::WithWarnings) {
        row.detail = Say(language, TextId::RowWarnings,
                         {Count(entry.report->warnings.size()), WarningsLine(*entry.report, entry.package, language)});
        row.detail += Say(language, TextId::FactsSeparator);
      }
      if (!entry.report->removed.empty()) {
        row.detail += Say(language, TextId::RowRemoved,
                          {Count(entry.report->removed.size()), JoinNames(entry.report->removed, language)});
        row.detail += Say(language, TextId::FactsSeparator);
      }
      row.detail += Say(language, TextId::RowFiles,
                        {Count(entry.report->written.size()), JoinNames(entry.report->written, language)});
      break;
    case Outcome::Failed:
      row.result = Say(language, TextId::OutcomeFailed);
      row.detail = DecidingProblemText(*entry.report, language);
      break;
    case Outcome::Cancelled:
      row.result = Say(language, TextId::OutcomeCancelled);
      row.detail = Say(language, TextId::NothingWritten);
      break;
    case Outcome::NotStarted:
      row.result = Say(language, TextId::OutcomeNotStarted);
      row.detail = Say(language, TextId::DetailNotStarted);
      break;
  }
  // A set a killed run left is settled whatever becomes of the package
  // after; said first, where the column shows it.
  if (entry.report) {
    // Each recovered set ends with a separator, so the whole string can go straight in front of
    // the detail already built. With no sets it is empty and the insert changes nothing.
    std::string settled;
    for (const RecoveredSet& set : entry.report->recovered) settled += RecoveryText(set, language) + Say(language, TextId::FactsSeparator);
    row.detail.insert(0, settled);
  }
  return row;
}

BatchResults MakeBatchResults(const std::vector<BatchEntry>& entries, const std::filesystem::path& outputFolder,
                              Language language) {
  BatchResults results{.headline = BatchHeadline(entries, language)};
  results.language = language;
  results.whereLine = Say(language, TextId::WhereLine, {OutputText(outputFolder, language)});
  BatchList list;
  std::vector<std::filesystem::path> written;
  for (const BatchEntry& entry : entries) {
    list.Add(MakeBatchListRow(entry, language));
    // Only packages that succeeded contribute files, so a failed package's paths cannot affect
    // which folder is offered.
    if (entry.report && entry.report->ok()) written.insert(written.end(), entry.report->written.begin(), entry.report->written.end());
  }
  // As the window's list shows them: failures first, then warnings, then the rest.
  const std::vector<std::size_t> order = list.ShownOrder(false);
  results.rows.reserve(order.size());
  results.kinds.reserve(order.size());
  results.details.reserve(order.size());
  for (const std::size_t i : order) {
    const BatchListRow& row = list.Rows()[i];
    results.rows.push_back(row.row);
    results.kinds.push_back(row.kind);
    results.details.push_back(row.details);
  }
  const bool failed = list.CountOf(RowKind::Failed) > 0;
  const bool warned = list.CountOf(RowKind::Warned) > 0;
  // The worst kind present decides the icon: a single failure gives Error even if every other
  // package only has warnings.
  results.icon = failed ? MessageIcon::Error : warned ? MessageIcon::Warning : MessageIcon::None;
  // A chosen folder is named even when nothing reached it; beside the
  // packages, only a folder that holds every written file is offered.
  if (!outputFolder.empty()) {
    results.folder = outputFolder;
  } else {
    results.folder = CommonFolder(written);
  }
  return results;
}

// Tabs and line breaks separate columns and packages here, so those inside a detail become spaces.
// Replacing single bytes is sound in UTF-8, where neither value occurs inside a longer character.
std::string BatchResultsText(const BatchResults& results) {
  std::string text = results.headline + "\n" + results.whereLine + "\n\n";
  text += Say(results.language, TextId::ResultsPackageColumn);
  text += "\t";
  text += Say(results.language, TextId::ResultsResultColumn);
  text += "\t";
  text += Say(results.language, TextId::ResultsDetailColumn);
  text += "\n";
  for (const BatchRow& row : results.rows) {
    text += row.package;
    text += "\t";
    text += row.result;
    text += "\t";
    // A reason may run over lines; in the list each package keeps one.
    for (const char c : row.detail) text += c == '\n' || c == '\t' ? ' ' : c;
    text += "\n";
  }
  return text;
}

std::string BatchResultsFile(const BatchResults& results, TextFileStyle style) {
  std::string text = BatchResultsText(results);
  if (style == TextFileStyle::Plain) return text;
  std::string bytes = "\xEF\xBB\xBF";
  // Room for the three mark bytes and one added '\r' per 16 bytes of text: 1600 bytes reserve
  // 1703. It is only an estimate; text with shorter lines still fits, as the string grows.
  bytes.reserve(text.size() + text.size() / 16 + 3);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

bool SaveBatchResults(const BatchResults& results, const std::filesystem::path& file, TextFileStyle style) {
  const std::string bytes = BatchResultsFile(results, style);
  bool written = false;
  {
    // Binary mode keeps the bytes as built; text mode on Windows would turn "\r\n" into "\r\r\n".
    // The block closes the stream before the removal below, because Windows does not normally
    // delete a file that is still open.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The flush belongs to the test: a short write may sit in the buffer, and a full disk would
    // show only when it is pushed out.
    written = out && out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
  }
  if (!written) {
    // The error_code overload keeps remove from throwing, so the caller learns of the failure
    // through the return value alone.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  return written;
}

}  // namespace changetocon::form
