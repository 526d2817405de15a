// The window's words for results a technician acts on: what was written
// and where, what a package holds before it is converted, and how each
// package of a batch ended. UTF-8, like the rest of the form's texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "FormView.h"

namespace changetocon::form {

// The path box's text for several chosen packages: their count and the
// first few names.
std::string SelectionText(const std::vector<std::filesystem::path>& packages, Language language = Language::Chinese);

// What the chosen package holds, from the engine's in-memory conversion:
// pattern size, rows, records, whether a ".dst" is written, and members
// whose order keeps their data out of the rows. At most three lines.
std::string FactsText(const Report& report, Language language = Language::Chinese);

// The one folder every written file is in; nothing when nothing was
// written or the files are in several folders.
std::optional<std::filesystem::path> CommonFolder(const std::vector<std::filesystem::path>& written);

// "已写出 10 个文件到 D:\pat：" and the files' names.
std::string WrittenText(const Report& report, Language language = Language::Chinese);
// "已删除上次转换的 1 个文件（本次不再生成）：p.dst", then a line for
// each set of a killed run settled first; empty when neither happened.
std::string SettledText(const Report& report, Language language = Language::Chinese);
// Under "转换完成": the files written, the files of the set removed, the
// sets of killed runs settled, then the warnings, if any.
std::string ConversionDoneDetails(const Report& report, Language language = Language::Chinese);

// The status line's texts.
std::string ConvertingLine(const std::filesystem::path& package, std::size_t index, std::size_t count,
                           Language language = Language::Chinese);
std::string ConversionDoneLine(const Report& report, Language language = Language::Chinese);
std::string ConversionFailedLine(const Report& report, Language language = Language::Chinese);
// The file names and paths the lines about `package`, and about `report`,
// may hold, which a line cut to its control's width keeps whole.
std::vector<std::string> NamesOf(const std::filesystem::path& package);
std::vector<std::string> NamesIn(const Report& report);

// One package of a batch: its report, or nothing when the batch was
// cancelled before it started.
struct BatchEntry {
  std::filesystem::path package;
  std::optional<Report> report;
};

// How a package of a batch ended.
enum class Outcome { Converted, WithWarnings, Failed, Cancelled, NotStarted };
Outcome OutcomeOf(const BatchEntry& entry);
// The package's row of the results list: its name, how it ended, and the
// files written or why it failed on one line.
BatchRow BatchResultsRow(const BatchEntry& entry, Language language = Language::Chinese);

// "共 20 个包：18 个完成（其中 1 个有警告），1 个失败，1 个已取消": the
// packages done (those with warnings among them), failed, stopped half-way
// and not started; the counts add up to the batch.
std::string BatchHeadline(const std::vector<BatchEntry>& entries, Language language = Language::Chinese);

// The output box's text: the chosen folder, or that outputs go beside
// each package when `outputFolder` is empty.
std::string OutputText(const std::filesystem::path& outputFolder, Language language = Language::Chinese);

// The results view of a finished batch: its headline, where the outputs
// went, a row per package, and the folder to open when every written file
// is in one.
BatchResults MakeBatchResults(const std::vector<BatchEntry>& entries, const std::filesystem::path& outputFolder,
                              Language language = Language::Chinese);
// The results as text for the clipboard: the headline, where they went,
// and a line per package with its columns apart by tabs, under the
// columns' names in the results' language. Lines end in
// "\n".
std::string BatchResultsText(const BatchResults& results);
// The same text as a file's bytes. For Windows: a UTF-8 byte-order mark
// and "\r\n" line ends, so that Notepad reads it; otherwise plain UTF-8.
enum class TextFileStyle { Plain, Windows };
std::string BatchResultsFile(const BatchResults& results, TextFileStyle style);
// Writes the results file; false when it could not be written whole (a
// part written is removed).
bool SaveBatchResults(const BatchResults& results, const std::filesystem::path& file, TextFileStyle style);

}  // namespace changetocon::form
