// The texts a technician acts on: a package's facts, what was written
// where, a batch's headline and its results file.
#include <gtest/gtest.h>

#include "app/form/Messages.h"
#include "app/form/ResultTexts.h"
#include "tests/support/GccRestrictBug.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon::form {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Builds a report with exactly one package and leaves its result code at the default. The warnings
// belong to the report, not to the package summary, so a case about an early member has to give
// both the member's flag and the matching warning.
Report Converted(ConversionCounters counters, std::vector<MemberListing> members = {},
                  std::vector<Warning> warnings = {}) {
  Report listing;
  listing.packages.push_back(PackageSummary{.counters = counters, .members = std::move(members)});
  listing.warnings = std::move(warnings);
  return listing;
}

// The outcomes of a batch in order, and the headline they must add up to.
struct HeadlineCase {
  std::string name;
  std::vector<Outcome> outcomes;
  std::string text;
};

// A batch entry that ends as `outcome`.
BatchEntry EntryThat(Outcome outcome) {
  // A package that was not started is told apart by having no report at all, so the entry is
  // returned before one is attached.
  BatchEntry entry{.package = "/knit/a.001"};
  if (outcome == Outcome::NotStarted) return entry;
  Report report;
  if (outcome == Outcome::Failed || outcome == Outcome::Cancelled) {
    report.code = outcome == Outcome::Failed ? ResultCode::Failed : ResultCode::Cancelled;
    // The problem's kind has to agree with the result code set just above: NotGzip for a failure,
    // Cancelled for a cancel.
    report.errors.push_back(Problem{.kind = outcome == Outcome::Failed ? ErrorKind::NotGzip : ErrorKind::Cancelled});
  } else {
    report.written = {"/knit/a.con"};
  }
  // This one warning is all that separates WithWarnings from Converted; both have the same written
  // file and the default code.
  if (outcome == Outcome::WithWarnings) report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember});
  entry.report = std::move(report);
  return entry;
}

class Headline : public ::testing::TestWithParam<HeadlineCase> {};

// Turns each outcome into an entry, then reads the headline from the entries alone, as the
// outcomes themselves are never passed to it.
TEST_P(Headline, CountsAddUpToTheBatch) {
  std::vector<BatchEntry> entries;
  for (const Outcome outcome : GetParam().outcomes) {
    entries.push_back(EntryThat(outcome));
    // Checks the helper before its entries are counted. A mismatch ends the test here, so a wrong
    // entry is not mistaken for a wrong headline.
    ASSERT_EQ(OutcomeOf(entries.back()), outcome);
  }
  EXPECT_EQ(BatchHeadline(entries), GetParam().text);
}

constexpr Outcome kDone = Outcome::Converted;
constexpr Outcome kWarned = Outcome::WithWarnings;
constexpr Outcome kFailed = Outcome::Failed;
constexpr Outcome kCancelled = Outcome::Cancelled;
constexpr Outcome kNotStarted = Outcome::NotStarted;

// Packages with warnings count as completed. SomeWithWarnings has one clean, one warned and one
// failed package: 2 completed, 1 of them with warnings, 1 failed, 3 in all. When each completed
// package has warnings the wording changes to say so. Groups with a count of zero are left out,
// except the completed one, which NothingDone shows as 0 beside 1 + 1 + 2 = 4.
INSTANTIATE_TEST_SUITE_P(
    Batches, Headline,
    ::testing::Values(
        HeadlineCase{"AllDone", {kDone, kDone}, "共 2 个包：2 个完成"},
        HeadlineCase{"AllDoneWithWarnings", {kWarned, kWarned, kWarned}, "共 3 个包：3 个完成（都有警告）"},
        HeadlineCase{"SomeWithWarnings", {kDone, kWarned, kFailed}, "共 3 个包：2 个完成（其中 1 个有警告），1 个失败"},
        HeadlineCase{"CancelledHalfWay", {kWarned, kCancelled, kNotStarted},
                     "共 3 个包：1 个完成（都有警告），1 个已取消，1 个未开始"},
        HeadlineCase{"NothingDone", {kFailed, kCancelled, kNotStarted, kNotStarted},
                     "共 4 个包：0 个完成，1 个失败，1 个已取消，2 个未开始"}),
    [](const ::testing::TestParamInfo<HeadlineCase>& info) { return info.param.name; });

// A listing and the whole text expected from it, line breaks included.
struct FactsCase {
  std::string name;
  Report listing;
  std::string text;
};

class Facts : public ::testing::TestWithParam<FactsCase> {};

TEST_P(Facts, SayWhatThePackageHolds) { EXPECT_EQ(FactsText(GetParam().listing), GetParam().text); }

// No package is added, so the text for a failed listing has to come from its error and must not
// reach for a first package.
Report FailedListing() {
  Report listing;
  listing.code = ResultCode::Failed;
  listing.errors.push_back(Problem{.kind = ErrorKind::NotGzip, .file = "a.001"});
  return listing;
}

// A cancelled listing has neither packages nor errors, and its facts are an empty text, not a
// message of failure.
Report CancelledListing() {
  Report listing;
  listing.code = ResultCode::Cancelled;
  return listing;
}

// This kind gets a sentence of its own in the facts, whereas kDuplicate only adds to the number of
// warnings.
const Warning kEarlyYarn{.kind = WarningKind::MemberBeforeRowTable, .member = "a.YAR"};
const Warning kDuplicate{.kind = WarningKind::DuplicateMember, .member = "b.SET"};

// In member_before_row_table the report holds two warnings. The early a.YAR is told in words, so
// only the other is counted and the line ends with 1 warning; other_warnings has two duplicates
// and counts 2. A width and height left unset read as no pattern. The unreadable case takes its
// reason from ProblemText, so it pins the words in front and not the reason's wording.
INSTANTIATE_TEST_SUITE_P(
    Listings, Facts,
    ::testing::Values(
        FactsCase{"full",
                  Converted({.rows = 201, .yarnRows = 150, .parameterRecords = 7, .controlRecords = 3,
                             .dstProduced = true, .patternWidth = 640, .patternHeight = 200}),
                  "图案 640 × 200，201 行，其中 150 行带纱嘴\n参数记录 7 条，控制记录 3 条，将写出 .dst"},
        FactsCase{"no_pattern_no_dst", Converted({.rows = 2}),
                  "没有图案，2 行，其中 0 行带纱嘴\n参数记录 0 条，控制记录 0 条，不写出 .dst"},
        FactsCase{"member_before_row_table",
                  Converted({.rows = 2}, {{.name = "a.YAR", .beforeRowTable = true}, {.name = "a.CNT"}},
                            {kEarlyYarn, kDuplicate}),
                  "没有图案，2 行，其中 0 行带纱嘴\n参数记录 0 条，控制记录 0 条，不写出 .dst\n"
                  "注意：a.YAR 位于行表（.CNT）之前，未并入 .con；1 条警告"},
        FactsCase{"other_warnings", Converted({.rows = 2}, {}, {kDuplicate, kDuplicate}),
                  "没有图案，2 行，其中 0 行带纱嘴\n参数记录 0 条，控制记录 0 条，不写出 .dst\n2 条警告"},
        FactsCase{"unreadable", FailedListing(), "无法读取此包：" + ProblemText(FailedListing().errors[0])},
        FactsCase{"cancelled", CancelledListing(), ""}),
    [](const ::testing::TestParamInfo<FactsCase>& info) { return info.param.name; });

// The files of a set that a conversion removed and the sets of killed runs
// it settled, in both languages, from hand-made reports.
TEST(ResultTextsTest, SettledTextNamesRemovedFilesAndEachSettledSet) {
  Report report;
  EXPECT_EQ(SettledText(report), "");
  // Only the file name is given for a removed file, without its folder.
  report.removed = {"/knit/p.dst"};
  EXPECT_EQ(SettledText(report), "已删除上次转换的 1 个文件（本次不再生成）：p.dst");
  EXPECT_EQ(SettledText(report, Language::English), "Removed 1 file of an earlier conversion that this one does not make: p.dst");
  report.removed.push_back("/knit/p.yar");
  // The number means something different for each kind: for Completed it is the files of the set,
  // for Undone the temporary files deleted. The removed files come first, then one line per folder
  // in the order given, with singular and plural chosen separately (1 file, 4 files).
  report.recovered = {{"/knit", RecoveryKind::Completed, 1}, {"/out", RecoveryKind::Undone, 4}};
  EXPECT_EQ(SettledText(report, Language::English),
            "Removed 2 files of an earlier conversion that this one does not make: p.dst, p.yar\n" +
                DisplayPath("/knit") + ": completed the set of an interrupted run (1 file)\n" + DisplayPath("/out") +
                ": undid the set of an interrupted run (its 4 temporary files removed)");
  // With nothing removed the text begins directly with the first settled folder, without an empty
  // line in front.
  report.removed.clear();
  EXPECT_EQ(SettledText(report), DisplayPath("/knit") + "：已补完上次中断的转换留下的一组文件（1 个文件）\n" +
                                     DisplayPath("/out") + "：已撤销上次中断的转换留下的一组文件（删除了 4 个临时文件）");
}

// Without a common folder the bare names would not say where each file is, so every line carries a
// full path. The expected paths go through DisplayPath because rooted paths can read differently
// from one system to another.
TEST(ResultTextsTest, WrittenFilesInSeveralFoldersAreListedWithTheirPaths) {
  Report report;
  report.written = {"/a/x.con", "/b/ppp.con"};
  EXPECT_FALSE(CommonFolder(report.written));
  EXPECT_EQ(WrittenText(report),
            "已写出 2 个文件：\n" + DisplayPath("/a/x.con") + "\n" + DisplayPath("/b/ppp.con"));
  // An empty list has no common folder either, so a caller must check the result before using it.
  EXPECT_FALSE(CommonFolder({}));
  EXPECT_EQ(WrittenText(Report{}), "没有写出文件");
}

// The number in front is the whole selection, not the names shown: four files give 4, three names
// and a closing "and so on". Two files are listed in full without it.
TEST(ResultTextsTest, SelectionNamesTheFirstThree) {
  EXPECT_EQ(SelectionText({"/k/a.001", "/k/b.001"}), "2 个文件：a.001、b.001");
  EXPECT_EQ(SelectionText({"/k/a.001", "/k/b.001", "/k/c.001", "/k/d.001"}), "4 个文件：a.001、b.001、c.001 等");
}


// A batch row says every warning of its package, as its count does: the
// row, its tooltip (the detail), the list copied and the list saved.
TEST(ResultTextsTest, BatchRowHoldsEveryWarningGroupedAheadOfTheFiles) {
  const fs::path package = "/knit/a.001";
  Report report;
  report.written = {"/knit/a.con", "/knit/a.yar"};
  // Five warnings of one kind about one member form a single group. It names the first three rows,
  // 3, 5 and 9, and counts the remaining 5 - 3 = 2.
  for (const std::uint32_t row : {3u, 5u, 9u, 11u, 12u})
    report.warnings.push_back(
        Warning{.kind = WarningKind::YarnBlockOutside, .file = PathToUtf8(package), .member = "a.YAR", .row = row});
  // A different member makes a group of its own. The total in front counts warnings and not
  // groups: 5 + 1 + 1 = 7 in three groups.
  report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .file = PathToUtf8(package), .member = "b.SET"});
  // The "ppp" converted after the package is named: the row's name is not its own.
  report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .file = "/knit/ppp", .member = "c.SET"});
  const std::vector<BatchEntry> entries = {{.package = package, .report = report}};

  const BatchResults chinese = MakeBatchResults(entries, {});
  ASSERT_EQ(chinese.rows.size(), 1u);
  const std::string zhDetail =
      "7 条警告：（1）成员 a.YAR 第 3、5、9 行及另外 2 行：纱嘴块位于成员之外；（2）成员 b.SET 重复，已忽略；"
      "（3）ppp：成员 c.SET 重复，已忽略；2 个文件：a.con、a.yar";
  EXPECT_EQ(chinese.rows[0], (BatchRow{"a.001", "有警告", zhDetail}));
  // The copied list and the saved one must hold the very same detail, set off by tabs; only the
  // line ending differs, \n here and \r\n in the Windows style.
  EXPECT_NE(BatchResultsText(chinese).find("a.001\t有警告\t" + zhDetail + "\n"), std::string::npos);
  EXPECT_NE(BatchResultsFile(chinese, TextFileStyle::Windows).find("a.001\t有警告\t" + zhDetail + "\r\n"),
            std::string::npos);

  const BatchResults english = MakeBatchResults(entries, {}, Language::English);
  EXPECT_EQ(english.rows[0].detail,
            "7 warnings: (1) member a.YAR, rows 3, 5, 9 and 2 more: the yarn carrier block lies outside the member; "
            "(2) member b.SET appears twice; the second is ignored; (3) ppp: member c.SET appears twice; the second "
            "is ignored; 2 files: a.con, a.yar");

  // A lone warning is not numbered.
  report.warnings.resize(1);
  // The entries are built again from the shortened report, which now has only the warning for row
  // 3, so the text names one row and has no "and more".
  const std::vector<BatchEntry> one = {{.package = package, .report = report}};
  EXPECT_EQ(MakeBatchResults(one, {}).rows[0].detail,
            "1 条警告：成员 a.YAR 第 3 行：纱嘴块位于成员之外；2 个文件：a.con、a.yar");
}

// A row lists as many groups as a success box, then counts the warnings
// of the rest.
TEST(ResultTextsTest, BatchRowCountsTheWarningsPastItsList) {
  // Each warning made in the loop names another member and so forms its own group: two groups more
  // than the list may hold.
  Report report;
  report.written = {"/knit/a.con"};
  // GCC 12 is known for a false -Wrestrict warning on joining a literal with std::to_string. The
  // two macros bracket the loop that does so; keep them as a pair around it.
  GCC12_BOGUS_RESTRICT_BEGIN
  for (int member = 1; member <= kMaxListedWarnings + 2; ++member)
    report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .member = "m" + std::to_string(member) + ".SET"});
  GCC12_BOGUS_RESTRICT_END
  report.warnings.push_back(report.warnings.back());
  // The last warning was added a second time, so the two groups past the list hold 1 + 2 = 3
  // warnings. The row has to say 3, not 2, which tells a count of warnings from a count of groups.
  const std::string detail = MakeBatchResults({{.package = "/knit/a.001", .report = report}}, {}).rows[0].detail;
  EXPECT_NE(detail.find("（" + std::to_string(kMaxListedWarnings) + "）成员 m" + std::to_string(kMaxListedWarnings) +
                        ".SET 重复，已忽略；……另有 3 条警告；1 个文件：a.con"),
            std::string::npos)
      << detail;
  // The first member past the limit must not be named at all, only counted.
  EXPECT_EQ(detail.find("m" + std::to_string(kMaxListedWarnings + 1) + ".SET"), std::string::npos) << detail;
}

// The second row's detail contains a line break and a tab on purpose: these are the characters
// that separate rows and cells in the saved list.
BatchResults TwoRows() {
  return BatchResults{.headline = "共 2 个包：1 个完成，1 个失败",
                      .whereLine = "输出到：各包所在的文件夹",
                      .rows = {{"甲.001", "完成", "1 个文件：甲.con"}, {"乙.001", "失败", "数据损坏\n第二行\t制表"}}};
}

// The exact bytes of the file, including any mark at its start and its line endings.
struct FileCase {
  std::string name;
  TextFileStyle style;
  std::string bytes;
};

class ResultsFile : public ::testing::TestWithParam<FileCase> {};

// The content is checked twice: as built in memory, and as read back from disk byte for byte,
// where any change of line endings during writing would show.
TEST_P(ResultsFile, HoldsHeadlineWhereAndALinePerPackage) {
  EXPECT_EQ(BatchResultsFile(TwoRows(), GetParam().style), GetParam().bytes);
  TempDir dir;
  // The u8 literal makes the path from UTF-8 whatever the system's code page, so saving under a
  // name outside ASCII is tested too.
  const fs::path file = dir.path() / fs::path(u8"结果.txt");
  ASSERT_TRUE(SaveBatchResults(TwoRows(), file, GetParam().style));
  EXPECT_EQ(testing::ReadFile(file), testing::ToBytes(GetParam().bytes));
}

// The line break and tab inside the failed row become spaces, keeping one line and three cells per
// package. The Windows style differs by the UTF-8 byte order mark at the start and by \r\n on
// every line, the empty one included. The character after \xBF must not be a hex digit, or C++
// would read it as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Styles, ResultsFile,
    ::testing::Values(
        FileCase{"plain", TextFileStyle::Plain,
                 "共 2 个包：1 个完成，1 个失败\n输出到：各包所在的文件夹\n\n包\t结果\t写出的文件或原因\n"
                 "甲.001\t完成\t1 个文件：甲.con\n乙.001\t失败\t数据损坏 第二行 制表\n"},
        FileCase{"windows", TextFileStyle::Windows,
                 "\xEF\xBB\xBF共 2 个包：1 个完成，1 个失败\r\n输出到：各包所在的文件夹\r\n\r\n包\t结果\t写出的文件或原因\r\n"
                 "甲.001\t完成\t1 个文件：甲.con\r\n乙.001\t失败\t数据损坏 第二行 制表\r\n"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// The parent folder does not exist, so the file cannot be opened on any system. Saving has to
// answer false and not throw, since nothing here catches an exception.
TEST(ResultsFileTest, UnwritableFileIsReportedAndLeavesNothing) {
  TempDir dir;
  const fs::path file = dir.path() / "missing folder" / "list.txt";
  EXPECT_FALSE(SaveBatchResults(TwoRows(), file, TextFileStyle::Plain));
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace changetocon::form
