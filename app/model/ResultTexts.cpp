/*
 * Words the results of conversions for the status line, the message boxes and the list shown after
 * a batch. The batch texts all sort their entries through OutcomeOf, so the headline's counts, the
 * rows and the icon agree. MakeBatchResults gathers a batch into one value; BatchResultsText
 * flattens that into tab-separated lines, BatchResultsFile encodes them for a file and
 * SaveBatchResults writes it. Nothing is kept between calls.
 */
#include "ResultTexts.h"

#include <fstream>
#include <system_error>

#include "Messages.h"

namespace changetocon::form {
namespace {

constexpr std::size_t kNamesInSelection = 3;

std::string Name(const std::filesystem::path& path) { return PathToUtf8(path.filename()); }

std::string Count(std::size_t n) { return std::to_string(n); }

// Folders are dropped, so callers that need them name the common folder before the list or print
// full paths instead.
std::string JoinNames(const std::vector<std::filesystem::path>& files) {
  std::string names;
  for (std::size_t i = 0; i < files.size(); ++i) names += (i > 0 ? "、" : "") + Name(files[i]);
  return names;
}

// "：已写出 9 个文件到 D:\pat", and the warnings' count, after a heading.
std::string WrittenLine(const std::string& heading, const Report& report) {
  // No folder is named when nothing was written or when the files lie in several folders; the line
  // then gives only the count.
  const std::optional<std::filesystem::path> folder = CommonFolder(report.written);
  std::string line = heading + "：已写出 " + Count(report.written.size()) + " 个文件";
  if (folder) line += "到 " + DisplayPath(*folder);
  if (!report.warnings.empty()) line += "，" + Count(report.warnings.size()) + " 条警告";
  return line;
}

}  // namespace

// The order of the tests matters. A missing report must be caught first, since the later tests
// read it, and cancelling is tested before ok() so that a stopped package is never counted as a
// failure. The other batch functions rely on this: any outcome but NotStarted has a report, and
// WithWarnings has at least one warning.
Outcome OutcomeOf(const BatchEntry& entry) {
  if (!entry.report) return Outcome::NotStarted;
  if (entry.report->code == ResultCode::Cancelled) return Outcome::Cancelled;
  if (!entry.report->ok()) return Outcome::Failed;
  return entry.report->warnings.empty() ? Outcome::Converted : Outcome::WithWarnings;
}

// Five packages give "5 个文件：a.001、b.001、c.001 等"; with three or fewer all are named and the
// closing "等" is left out.
std::string SelectionText(const std::vector<std::filesystem::path>& packages) {
  std::string text = Count(packages.size()) + " 个文件：";
  for (std::size_t i = 0; i < packages.size() && i < kNamesInSelection; ++i) {
    text += (i > 0 ? "、" : "") + Name(packages[i]);
  }
  if (packages.size() > kNamesInSelection) text += " 等";
  return text;
}

// A cancelled look at the package yields no text, a failed one its reason. Otherwise only the
// first package's counters and members are described, while the warnings counted at the end are
// the whole report's.
std::string FactsText(const Report& report) {
  if (report.code == ResultCode::Cancelled) return {};
  if (!report.ok()) return "无法读取此包：" + DecidingProblemText(report);
  ConversionCounters counters;
  std::vector<MemberListing> members;
  if (!report.packages.empty()) {
    counters = report.packages.front().counters;
    members = report.packages.front().members;
  }

  // One dimension above zero is enough to show the size; "没有图案" needs both to be zero.
  std::string text = counters.patternWidth > 0 || counters.patternHeight > 0
                         ? "图案 " + Count(counters.patternWidth) + " × " + Count(counters.patternHeight)
                         : std::string("没有图案");
  text += "，" + Count(counters.rows) + " 行，其中 " + Count(counters.yarnRows) + " 行带纱嘴";
  text += "\n参数记录 " + Count(counters.parameterRecords) + " 条，控制记录 " + Count(counters.controlRecords) +
          " 条，" + (counters.dstProduced ? "将写出 .dst" : "不写出 .dst");

  // Kept as paths only because JoinNames takes paths.
  std::vector<std::filesystem::path> early;
  for (const MemberListing& member : members) {
    if (member.beforeRowTable) early.push_back(PathFromUtf8(member.name));
  }
  // Members named in the note are taken out of the warning count, so they are not told twice: 5
  // warnings with 2 early members leave 3.
  std::size_t otherWarnings = report.warnings.size();
  if (!early.empty()) {
    text += "\n注意：" + JoinNames(early) + " 位于行表（.CNT）之前，未并入 .con";
    // The count is unsigned; without the min, more early members than warnings would wrap round to
    // a huge number instead of stopping at 0.
    otherWarnings -= std::min(otherWarnings, early.size());
  }
  // Continues the note's line after "；" when there is a note, and otherwise starts a line of its
  // own.
  if (otherWarnings > 0) text += (early.empty() ? "\n" : "；") + Count(otherWarnings) + " 条警告";
  return text;
}

// Parent folders are compared as written, without asking the file system, so two spellings of one
// folder count as different, and so does a subfolder. An empty list has no common folder.
std::optional<std::filesystem::path> CommonFolder(const std::vector<std::filesystem::path>& written) {
  if (written.empty()) return std::nullopt;
  const std::filesystem::path folder = written.front().parent_path();
  for (const std::filesystem::path& file : written) {
    if (file.parent_path() != folder) return std::nullopt;
  }
  return folder;
}

// With a common folder it is named once and the files follow by name; otherwise each file gets a
// line with its full path.
std::string WrittenText(const Report& report) {
  if (report.written.empty()) return "没有写出文件";
  const std::optional<std::filesystem::path> folder = CommonFolder(report.written);
  std::string text = "已写出 ";  // appended: GCC 12 warns falsely on a literal joined to a temporary
  text += Count(report.written.size());
  text += " 个文件";
  if (folder) return text + "到 " + DisplayPath(*folder) + "：\n" + JoinNames(report.written);
  text += "：";
  for (const std::filesystem::path& file : report.written) {
    text += "\n";
    text += DisplayPath(file);
  }
  return text;
}

std::string ConversionDoneDetails(const Report& report) {
  std::string text = WrittenText(report);
  if (!report.warnings.empty()) text += "\n\n" + WarningsText(report);
  return text;
}

// `index` counts from 0 and is shown from 1: index 2 of 20 reads "3/20". A single package gets no
// number.
std::string ConvertingLine(const std::filesystem::path& package, std::size_t index, std::size_t count) {
  if (count <= 1) return "正在转换 " + Name(package) + "……";
  return "正在转换 " + Count(index + 1) + "/" + Count(count) + "：" + Name(package) + "……";
}

std::string ConversionDoneLine(const Report& report) { return WrittenLine("转换完成", report); }
std::string ConversionFailedLine(const Report& report) { return "转换失败：" + DecidingProblemText(report); }

// Three clean packages, two with warnings and one failed give "共 6 个包：5 个完成（其中 2 个有警告），1 个失败".
std::string BatchHeadline(const std::vector<BatchEntry>& entries) {
  // Indexed by the outcome's numeric value, so every Outcome must lie in 0 to 4; a new enumerator
  // needs a larger array.
  std::size_t counts[5] = {};
  for (const BatchEntry& entry : entries) ++counts[static_cast<int>(OutcomeOf(entry))];
  const auto count = [&counts](Outcome outcome) { return counts[static_cast<int>(outcome)]; };
  // Every package that wrote its files counts as done; those with warnings
  // are among them, not beside them.
  const std::size_t warned = count(Outcome::WithWarnings);
  const std::size_t done = count(Outcome::Converted) + warned;
  std::string text = "共 " + Count(entries.size()) + " 个包：" + Count(done) + " 个完成";
  if (warned > 0) text += warned == done ? "（都有警告）" : "（其中 " + Count(warned) + " 个有警告）";
  // Outcomes that did not occur are left out rather than shown as 0.
  if (const std::size_t n = count(Outcome::Failed)) text += "，" + Count(n) + " 个失败";
  if (const std::size_t n = count(Outcome::Cancelled)) text += "，" + Count(n) + " 个已取消";
  if (const std::size_t n = count(Outcome::NotStarted)) text += "，" + Count(n) + " 个未开始";
  return text;
}

std::string BatchDetails(const std::vector<BatchEntry>& entries) {
  std::string text;
  for (const BatchEntry& entry : entries) {
    // Each entry adds at least its "：", so the text is empty only before the first one and no
    // stray line break appears.
    if (!text.empty()) text += "\n";
    text += Name(entry.package) + "：";
    switch (OutcomeOf(entry)) {
      case Outcome::Converted:
        text += "完成，写出 " + Count(entry.report->written.size()) + " 个文件";
        break;
      case Outcome::WithWarnings:
        // Only the first warning is quoted; the count before it tells that there may be more.
        text += "完成，写出 " + Count(entry.report->written.size()) + " 个文件，" +
                Count(entry.report->warnings.size()) + " 条警告：" + WarningText(entry.report->warnings.front());
        break;
      case Outcome::Failed:
        text += "失败：" + DecidingProblemText(*entry.report);
        break;
      case Outcome::Cancelled:
        text += "已取消，没有写入任何文件";
        break;
      case Outcome::NotStarted:
        text += "已取消，未转换";
        break;
    }
  }
  return text;
}

std::string OutputText(const std::filesystem::path& outputFolder) {
  return outputFolder.empty() ? std::string(kBesidePackagesText) : DisplayPath(outputFolder);
}

// One pass builds the rows in the order of the entries and collects what the icon and the folder
// depend on. Both can be settled only after the last entry.
BatchResults MakeBatchResults(const std::vector<BatchEntry>& entries, const std::filesystem::path& outputFolder) {
  BatchResults results{.headline = BatchHeadline(entries)};
  results.whereLine = "输出到：";
  results.whereLine += OutputText(outputFolder);
  bool failed = false;
  bool warned = false;
  std::vector<std::filesystem::path> written;
  results.rows.reserve(entries.size());
  for (const BatchEntry& entry : entries) {
    BatchRow row{.package = Name(entry.package)};
    const Outcome outcome = OutcomeOf(entry);
    failed = failed || outcome == Outcome::Failed;
    warned = warned || outcome == Outcome::WithWarnings;
    switch (outcome) {
      case Outcome::Converted:
      case Outcome::WithWarnings:
        row.result = outcome == Outcome::Converted ? "完成" : "有警告";
        row.detail = Count(entry.report->written.size()) + " 个文件：" + JoinNames(entry.report->written);
        if (outcome == Outcome::WithWarnings) {
          row.detail += "；";
          row.detail += Count(entry.report->warnings.size()) + " 条警告：" + WarningText(entry.report->warnings.front());
        }
        // Only packages that finished add their files here, so the folder offered below rests on
        // those alone.
        written.insert(written.end(), entry.report->written.begin(), entry.report->written.end());
        break;
      case Outcome::Failed:
        row.result = "失败";
        row.detail = DecidingProblemText(*entry.report);
        break;
      case Outcome::Cancelled:
        row.result = "已取消";
        row.detail = "没有写入任何文件";
        break;
      case Outcome::NotStarted:
        row.result = "未开始";
        row.detail = "已取消，未转换";
        break;
    }
    results.rows.push_back(std::move(row));
  }
  // One failure outweighs any number of warnings. Cancelled and unstarted packages do not change
  // the icon.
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

std::string BatchResultsText(const BatchResults& results) {
  std::string text = results.headline + "\n" + results.whereLine + "\n\n";
  text += std::string(kResultsPackageColumn) + "\t" + kResultsResultColumn + "\t" + kResultsDetailColumn + "\n";
  // Three columns per line, split by tabs. A tab inside the detail would open a fourth column when
  // pasted into a spreadsheet, so it becomes a space just as a line break does.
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
  const std::string text = BatchResultsText(results);
  if (style == TextFileStyle::Plain) return text;
  // The UTF-8 byte order mark, by which Windows programs recognise the encoding.
  std::string bytes = "\xEF\xBB\xBF";
  // Only an estimate to save reallocations: 3 bytes for the mark and one '\r' for every 16 bytes
  // of text. Shorter lines just make the string grow.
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
    // Binary mode keeps the stream from turning the '\n' of each "\r\n" into another pair on
    // Windows.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The flush is part of the test because a full disk may show only when buffered bytes reach
    // the file.
    written = out && out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && out.flush();
  }
  if (!written) {
    // The inner block has closed the stream by now; Windows would refuse to delete a file still
    // open. A failed removal is ignored, and the caller still gets false.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  return written;
}

}  // namespace changetocon::form
