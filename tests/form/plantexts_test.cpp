// The words for what a conversion is about to do: the one line a small
// window shows, the blocked files said before, and the pane's rows.
#include <gtest/gtest.h>

#include "app/form/PlanTexts.h"

namespace changetocon::form {
namespace {

namespace fs = std::filesystem;
// Folders are relative names, which read the same on Windows and elsewhere.

PlannedOutput File(const char* name, OutputAction action, OutputBlock blocked = OutputBlock::None,
                   std::uint64_t size = 0) {
  // A size of 0 leaves the time at 0 as well, so File with no size stands for an output that has
  // no older file on disk; pass a non-zero size whenever the action replaces or removes something.
  return {.file = fs::path("knit") / name, .action = action, .size = size, .modified = size ? 1700000000 : 0,
          .blocked = blocked};
}

// One preview and the line expected for it in each language. The name becomes part of the test's
// own name, so it has to be unique in the table and hold no spaces or punctuation.
struct LineCase {
  const char* name;
  std::vector<PlannedOutput> outputs;
  FolderState folder;
  const char* chinese;
  const char* english;
};

class PlanLine : public ::testing::TestWithParam<LineCase> {};

// Both languages are read from the same preview, so a count that is right in one and wrong in the
// other shows up as a single failure.
TEST_P(PlanLine, SaysInOneLineWhatHappens) {
  const LineCase& c = GetParam();
  const OutputPreview preview{.folder = "knit", .folderState = c.folder, .outputs = c.outputs};
  EXPECT_EQ(DescribePlan(preview, Language::Chinese).line, c.chinese);
  EXPECT_EQ(DescribePlan(preview, Language::English).line, c.english);
}

// Replaced files are counted among the written ones, removed files are not. In replacesOneReadOnly
// three outputs give "writes 3, replaces 2"; in removesAnOldOne two outputs give "writes 1,
// replaces 1, removes 1". A blocked removal announces failure just as a blocked replacement does.
// With NotAFolder the counts are dropped and only the folder is named.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlanLine,
    ::testing::Values(
        LineCase{"allNew",
                 {File("a.con", OutputAction::WriteNew), File("a.dat", OutputAction::WriteNew)},
                 FolderState::Ready,
                 "将写出 2 个文件到 knit",
                 "Writes 2 files to knit"},
        LineCase{"replacesOneReadOnly",
                 {File("a.con", OutputAction::Replace, OutputBlock::ReadOnly, 10),
                  File("a.dat", OutputAction::Replace, OutputBlock::None, 10), File("a.yar", OutputAction::WriteNew)},
                 FolderState::Ready,
                 "将写出 3 个文件到 knit，替换 2 个（只读 1 个，转换将失败）",
                 "Writes 3 files to knit, replaces 2 (1 read-only: will fail)"},
        LineCase{"removesAnOldOne",
                 {File("a.con", OutputAction::Replace, OutputBlock::None, 10),
                  File("a.dst", OutputAction::Remove, OutputBlock::InUse, 5)},
                 FolderState::Ready,
                 "将写出 1 个文件到 knit，替换 1 个，删除旧文件 1 个（被占用 1 个，转换将失败）",
                 "Writes 1 file to knit, replaces 1, removes 1 old (1 in use: will fail)"},
        LineCase{"nothing", {}, FolderState::Ready, "不会写出文件", "No file will be written"},
        LineCase{"notAFolder",
                 {File("a.con", OutputAction::WriteNew)},
                 FolderState::NotAFolder,
                 "输出位置不是文件夹：knit",
                 "Not a folder: knit"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// One new file and one blocked replacement cover both kinds of row: the first has no size, time or
// note, the second fills all five cells.
TEST(PlanTexts, PaneHasARowPerFileWithItsSizeAndMarksTheBlockedOnes) {
  const OutputPreview preview{.folder = "knit",
                              .outputs = {File("a.con", OutputAction::WriteNew),
                                          File("a.set", OutputAction::Replace, OutputBlock::ReadOnly, 2048)}};
  const PlanTexts plan = DescribePlan(preview);
  ASSERT_EQ(plan.pane.columns.size(), 5u);
  ASSERT_EQ(plan.pane.rows.size(), 2u);
  // Cells match their columns by position, so a value that is absent has to stay as an empty
  // string; dropping it would shift the later cells.
  for (const auto& row : plan.pane.rows) EXPECT_EQ(row.size(), plan.pane.columns.size());
  EXPECT_EQ(plan.pane.rows[0], (std::vector<std::string>{"a.con", "新建", "", "", ""}));
  EXPECT_EQ(plan.pane.rows[1][0], "a.set");
  EXPECT_EQ(plan.pane.rows[1][1], "替换");
  // 2048 / 1024 = 2, shown with one decimal.
  EXPECT_EQ(plan.pane.rows[1][2], "2.0 KB");
  // The cell is compared with the helper's own result for the time that File sets, so this checks
  // which time is shown and not how it is formatted.
  EXPECT_EQ(plan.pane.rows[1][3], LocalTimeText(1700000000));
  EXPECT_EQ(plan.pane.rows[1][4], "只读：无法替换");
  // The marks run parallel to the rows: index 1 is the read-only a.set. One marked row is enough
  // to make the whole plan blocked.
  EXPECT_EQ(plan.pane.marked, (std::vector<bool>{false, true}));
  EXPECT_TRUE(plan.blocked);
  // The whole plan for a tooltip: where, then a line per file.
  EXPECT_EQ(plan.text.rfind("输出到 knit\na.con  新建\na.set  替换  2.0 KB", 0), 0u) << plan.text;
}

// The full text is compared here, so it also shows that the empty cells of a new file leave no
// trailing spaces after "new" and that the last line has no line break.
TEST(PlanTexts, MissingFolderIsSaidToBeMade) {
  const OutputPreview preview{.folder = "out", .folderState = FolderState::WillBeMade,
                              .outputs = {File("a.con", OutputAction::WriteNew)}};
  EXPECT_EQ(DescribePlan(preview, Language::English).text, "Into out (made first)\na.con  new");
}

TEST(PlanTexts, BatchSaysHowManyExistingFilesAndWhere) {
  // Two outputs in a and one in b make the 3 existing files. The third preview has no outputs: it
  // still counts as a package, but adds no pane row and does not make b appear twice in the line.
  std::vector<OutputPreview> previews(3);
  previews[0] = {.folder = "a", .outputs = {File("x.con", OutputAction::ReplaceOrRemove, OutputBlock::None, 1),
                                             File("x.dat", OutputAction::ReplaceOrRemove, OutputBlock::None, 1)}};
  previews[1] = {.folder = "b", .outputs = {File("y.con", OutputAction::ReplaceOrRemove, OutputBlock::ReadOnly, 1)}};
  previews[2] = {.folder = "b"};
  const PlanTexts plan = DescribeBatchPlan(previews);
  EXPECT_EQ(plan.line, "3 个包：将替换或删除现有文件 3 个，在 a、b（只读 1 个，转换将失败）");
  EXPECT_EQ(plan.pane.rows.size(), 3u);
  EXPECT_TRUE(plan.blocked);
  // Two packages with the same folder and no outputs: the count of packages is 2, while b is named
  // once.
  EXPECT_EQ(DescribeBatchPlan({previews[2], previews[2]}, Language::English).line,
            "2 packages: no existing file is replaced, into b")
      << "where the outputs go is said even when nothing there is replaced";
}

// The unit changes at 1024: 1023 stays in bytes without a decimal, 1536 / 1024 gives 1.5 KB, and 5
// * 1024 * 1024 gives 5.0 MB.
TEST(PlanTexts, SizesAsATechnicianReadsThem) {
  EXPECT_EQ(SizeText(0), "0 字节");
  EXPECT_EQ(SizeText(1023, Language::English), "1023 bytes");
  EXPECT_EQ(SizeText(1536), "1.5 KB");
  EXPECT_EQ(SizeText(5 * 1024 * 1024), "5.0 MB");
}

}  // namespace
}  // namespace changetocon::form
