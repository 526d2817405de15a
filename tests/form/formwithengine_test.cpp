// The form model with the real engine behind it, in folders whose names
// fit no single narrow code page: what the check boxes make of the written
// bytes, what a technician is told about warnings and failures, and how a
// batch ends. The windows show what the model says; their own tests check
// only that they show it.
#include <gtest/gtest.h>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

#include "app/form/FormModel.h"
#include "app/form/Messages.h"
#include "tests/form/RecordingView.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/ParameterPackage.h"

namespace changetocon::form {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::kSettingsMember;
using testing::kSpeedMember;
using testing::kStitchMember;
using testing::ParameterPackage;
using testing::ChineseFolder;
using testing::NamesIn;
using testing::TempDir;
using testing::ToBytes;

struct Fixture : DrivenModel {
  // rfind with position 0 can match only at the very start, so this is a prefix test. Whatever the
  // status line says after the prefix is left open, and the tests need no change when that detail
  // does.
  bool StatusStartsWith(const std::string& start) const { return view.Last().statusLine.rfind(start, 0) == 0; }
};

// One combination of the two check boxes. A box that is off means the table's bytes must come out
// as stored in the package, not that its file is missing.
struct TablesCase {
  bool stitch;
  bool speed;
};

class TablesFollowTheBoxes : public ::testing::TestWithParam<TablesCase> {};

// Runs one package through browse, boxes and convert, then reads the outputs back from disk. The
// four files are expected for each combination; only the contents of the .stp and .spd files
// depend on the boxes.
TEST_P(TablesFollowTheBoxes, IntoTheWrittenBytes) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  Fixture f;
  f.Browse(folder / u8"花样.001");
  // Both boxes are set outright, so the cases don't lean on the model's defaults. They are set
  // after Browse and before Convert, as a user would do it.
  f.model.SetConvertStitch(GetParam().stitch);
  f.model.SetConvertSpeed(GetParam().speed);
  f.Convert();

  ASSERT_EQ(f.view.messages.size(), 1u);
  EXPECT_EQ(f.view.messages[0].caption, "HInt");
  EXPECT_EQ(f.view.messages[0].text, "转换完成");
  EXPECT_EQ(f.view.messages[0].icon, MessageIcon::None);
  EXPECT_EQ(f.view.messages[0].folder, folder.path) << "the box offers the folder";
  EXPECT_TRUE(f.StatusStartsWith("转换完成")) << f.view.Last().statusLine;
  EXPECT_TRUE(f.view.openedFolders.empty()) << "OK opens nothing";
  // The whole list is compared, so a stray name fails the test just as a missing one does. The
  // outputs take the package's name, not the names of the members inside it.
  EXPECT_EQ(NamesIn(folder.path), (std::vector<std::string>{"花样.001", "花样.set", "花样.spd", "花样.stp"}));
  EXPECT_EQ(testing::ReadFile(folder / u8"花样.set"), kSettingsMember);

  const Bytes stp = testing::ReadFile(folder / u8"花样.stp");
  if (GetParam().stitch) {
    // Value 0 of block 0 comes from member bytes 32-33, of output block 5 from 4128-4129.
    ASSERT_EQ(stp.size(), 576u);
    // Output block 5 starts at byte 320, so a block takes 64 bytes and the 576 bytes hold 9
    // blocks. The size is asserted first because these indexes would read past the end of a
    // shorter vector.
    EXPECT_EQ(stp[0], kStitchMember[32]);
    EXPECT_EQ(stp[1], kStitchMember[33]);
    EXPECT_EQ(stp[320], kStitchMember[4128]);
  } else {
    EXPECT_EQ(stp, kStitchMember) << "without 度目 the stitch table is written as stored";
  }
  const Bytes spd = testing::ReadFile(folder / u8"花样.spd");
  if (GetParam().speed) {
    ASSERT_EQ(spd.size(), 192u);
    // Byte 32 stays in place, but output byte 160 comes from member byte 2080. Together they tell
    // a converted table from a member merely cut down to 192 bytes.
    EXPECT_EQ(spd[32], kSpeedMember[32]);
    EXPECT_EQ(spd[160], kSpeedMember[2080]);
  } else {
    EXPECT_EQ(spd, kSpeedMember) << "without 速度 the speed table is written as stored";
  }
}

// The four rows are the full set of combinations of two booleans. Turning on one box alone shows
// that it doesn't change the table that belongs to the other.
INSTANTIATE_TEST_SUITE_P(Boxes, TablesFollowTheBoxes,
                         ::testing::Values(TablesCase{false, false}, TablesCase{true, false}, TablesCase{false, true},
                                           TablesCase{true, true}));

// The 5 bytes of "stale" are put over the first result, so finding 576 bytes again proves that the
// second run wrote the file. No box is set here: the size also shows that the stitch table is
// converted by default.
TEST(FormWithEngineTest, ConvertingAgainReplacesTheOutputs) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  Fixture f;
  f.Browse(folder / u8"花样.001");
  f.Convert();
  testing::WriteFile(folder / u8"花样.stp", ToBytes("stale"));
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 2u);
  EXPECT_EQ(f.view.messages[1].text, "转换完成");
  EXPECT_EQ(testing::ReadFile(folder / u8"花样.stp").size(), 576u);
}

// Before "转换" the window says what it will do: the files, what they
// replace, and the plan follows the output folder; after the conversion
// the plan is read anew, so a second press is told what it replaces.
TEST(FormWithEngineTest, PlanTellsWhatConvertWillReplaceAndFollowsTheFolder) {
  // The package yields a .set, a .spd and a .stp. Of the two old files, the .set is therefore
  // replaced, while the .dst, which this run doesn't produce, is to be deleted. That gives three
  // rows for writing plus one for deletion, the four rows asserted below.
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  testing::WriteFile(folder / u8"花样.set", ToBytes("old"));
  testing::WriteFile(folder / u8"花样.dst", ToBytes("old"));
  Fixture f;
  f.Browse(folder / u8"花样.001");
  EXPECT_EQ(f.view.Last().planLine, "将写出 3 个文件到 " + DisplayPath(folder.path) + "，替换 1 个，删除旧文件 1 个");
  ASSERT_EQ(f.view.Last().workPane.rows.size(), 4u);
  EXPECT_EQ(f.view.Last().workPane.rows[0][0], "花样.set");
  EXPECT_EQ(f.view.Last().workPane.rows[0][1], "替换");
  // Three bytes is the length of the "old" text put into the .set file above.
  EXPECT_EQ(f.view.Last().workPane.rows[0][2], "3 字节");
  EXPECT_EQ(f.view.Last().workPane.rows[3][1], "删除（本次不生成）");
  EXPECT_FALSE(f.view.Last().facts.empty()) << "the facts come from the same reading";

  // The new folder doesn't exist yet, so the plan loses both its replacement and its deletion: the
  // old .set and .dst lie in the package's folder and no longer count. Settle lets the model
  // finish before the view is read.
  f.model.RestoreOutputFolder(folder.path / "out");
  f.Settle();
  EXPECT_EQ(f.view.Last().planLine, "将写出 3 个文件到 " + DisplayPath(folder.path / "out"));
  EXPECT_EQ(f.view.Last().planText.rfind("输出到 " + DisplayPath(folder.path / "out") + "（将新建此文件夹）", 0), 0u)
      << f.view.Last().planText;
  // This must be checked before Convert, which creates the folder. After that the same three
  // outputs exist in it, and the plan turns to three replacements.
  EXPECT_FALSE(fs::exists(folder.path / "out")) << "telling makes nothing";

  f.Convert();
  EXPECT_EQ(f.view.Last().planLine, "将写出 3 个文件到 " + DisplayPath(folder.path / "out") + "，替换 3 个") << "read anew after the conversion";
}

// Back at the front, the window looks at the folder again without reading
// the package again: a file made meanwhile is now replaced.
TEST(FormWithEngineTest, ActivatedWindowLooksAgainWithoutReadingThePackage) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  // Declared before the model because the lambda below holds a reference to it: locals are
  // destroyed in reverse order, so the counter outlives the model that may still call the lambda.
  // It is atomic so that a reading may be counted on another thread than the test's.
  std::atomic<int> readings{0};
  FormEngine engine = DefaultFormEngine();
  // The init-capture copies the engine's own preview before the assignment replaces it. The
  // wrapper thus calls the real function; reading engine.preview inside the body instead would
  // risk calling itself.
  engine.preview = [&readings, preview = engine.preview](const fs::path& package, const fs::path& output,
                                                          const ConvertOptions& tables, const EngineOptions& options) {
    ++readings;
    return preview(package, output, tables, options);
  };
  DrivenModel f(std::move(engine));
  f.Browse(folder / u8"花样.001");
  ASSERT_EQ(f.view.Last().planLine, "将写出 3 个文件到 " + DisplayPath(folder.path));
  // The file appears only after the package was read, so the one replacement in the next plan can
  // come only from a second look at the folder.
  testing::WriteFile(folder / u8"花样.spd", ToBytes("meanwhile"));
  f.model.WindowActivated();
  f.Settle();
  EXPECT_EQ(f.view.Last().planLine, "将写出 3 个文件到 " + DisplayPath(folder.path) + "，替换 1 个");
  EXPECT_EQ(readings.load(), 1) << "the package was read once";
  // The count of shown states is kept before a second activation with an unchanged folder. An
  // equal count afterwards means the model compared and stayed silent instead of sending the same
  // state again.
  const std::size_t shown = f.view.shown.size();
  f.model.WindowActivated();
  f.Settle();
  EXPECT_EQ(f.view.shown.size(), shown) << "nothing changed, nothing shown anew";
}

// One old file is of a kind these packages write (a.set), the other is not (b.con). The batch line
// adds replacements and deletions over both packages, so it says 2, while the work pane holds one
// row for each package.
TEST(FormWithEngineTest, BatchPlanCountsTheExistingFilesOfEveryPackage) {
  ChineseFolder folder;
  testing::WriteFile(folder.path / "a.001", ParameterPackage());
  testing::WriteFile(folder.path / "b.001", ParameterPackage());
  testing::WriteFile(folder.path / "a.set", ToBytes("old"));
  testing::WriteFile(folder.path / "b.con", ToBytes("old"));
  Fixture f;
  f.Browse(std::vector<fs::path>{folder.path / "a.001", folder.path / "b.001"});
  EXPECT_EQ(f.view.Last().planLine, "2 个包：将替换或删除现有文件 2 个，在 " + DisplayPath(folder.path));
  EXPECT_EQ(f.view.Last().workPane.rows.size(), 2u);
}

TEST(FormWithEngineTest, SuccessBoxListsTheWarningsUnderTheWrittenFiles) {
  ChineseFolder folder;
  // Two members share one name. The first is used and the second ignored, which is a warning and
  // not a failure: caption, text and status stay those of a plain success, and only the icon and
  // the details tell of it.
  testing::WriteFile(folder / u8"花样.001",
                     testing::BuildPackage({{"abc.SET", ToBytes("first")}, {"abc.SET", ToBytes("second")}}));
  Fixture f;
  f.Browse(folder / u8"花样.001");
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  EXPECT_EQ(f.view.messages[0].caption, "HInt");
  EXPECT_EQ(f.view.messages[0].text, "转换完成");
  EXPECT_EQ(f.view.messages[0].icon, MessageIcon::Warning);
  const std::string& details = f.view.messages[0].details;
  EXPECT_NE(details.find("\n\n警告：\n花样.001：成员 abc.SET 重复，已忽略"), std::string::npos) << details;
  EXPECT_TRUE(f.StatusStartsWith("转换完成")) << f.view.Last().statusLine;
}

struct FailureCase {
  // Selects the branch that prepares the folder and also becomes the test's name. "missing" has no
  // branch on purpose of the loop-free setup below: nothing is written, so the package doesn't
  // exist.
  const char* situation;
  const char* says;
  // UTF-8 by type, so that the path is built from it the same way whatever the system's narrow
  // code page is.
  const char8_t* names;  // the file the text names, in the package's folder
};

class FailureBox : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailureBox, SaysWhyAndNamesTheFile) {
  const std::string situation = GetParam().situation;
  ChineseFolder folder;
  const fs::path package = folder / u8"花样.001";
  if (situation == "not gzip") {
    testing::WriteFile(package, ToBytes("this is not a package"));
  } else if (situation == "truncated") {
    Bytes bytes = ParameterPackage();
    // Half of the bytes are kept from the front, so the gzip header survives and the data ends
    // early. This is a different failure from "not gzip", where the first bytes are already wrong.
    bytes.resize(bytes.size() / 2);
    testing::WriteFile(package, bytes);
  } else if (situation == "blocked output") {
    testing::WriteFile(package, ParameterPackage());
    // A folder under the output's name cannot be replaced by a file. The package itself reads
    // well, so the box must name the .set path and not the package.
    fs::create_directory(folder / u8"花样.set");
  }
  Fixture f;
  f.Browse(package);
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  const Message& box = f.view.messages[0];
  EXPECT_EQ(box.caption, "HInt");
  EXPECT_EQ(box.icon, MessageIcon::Error);
  EXPECT_FALSE(box.folder) << "a failure offers no folder";
  EXPECT_EQ(box.text.rfind("转换失败。\n", 0), 0u) << box.text;
  EXPECT_NE(box.text.find(GetParam().says), std::string::npos) << box.text;
  EXPECT_NE(box.text.find(DisplayPath(folder / GetParam().names)), std::string::npos) << box.text;
  EXPECT_TRUE(f.StatusStartsWith("转换失败")) << f.view.Last().statusLine;
  // The failure path has to end the busy state too, not only the path to success.
  EXPECT_FALSE(f.view.Last().busy);
}

INSTANTIATE_TEST_SUITE_P(Packages, FailureBox,
                         ::testing::Values(FailureCase{"missing", "无法打开文件", u8"花样.001"},
                                           FailureCase{"not gzip", "已损坏", u8"花样.001"},
                                           FailureCase{"truncated", "已损坏", u8"花样.001"},
                                           FailureCase{"blocked output", "无法写入输出文件", u8"花样.set"}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "not gzip" becomes "not_gzip". The names must also be
                           // unique, so two cases cannot share a situation.
                           std::string name = info.param.situation;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(FormWithEngineTest, BatchEndsInOneResultsViewThatAddsUp) {
  // The first package converts cleanly, the second is no gzip file and fails, the third repeats a
  // member and warns. The headline counts the third among the 2 that finished, so 2 and 1 add up
  // to 3. The worst result decides the icon.
  ChineseFolder folder;
  testing::WriteFile(folder / u8"甲.001", testing::BuildPackage({{"a.SET", ToBytes("one")}}));
  testing::WriteFile(folder / u8"乙.001", ToBytes("not a package"));
  testing::WriteFile(folder / u8"丙.001",
                     testing::BuildPackage({{"c.SET", ToBytes("three")}, {"c.SET", ToBytes("again")}}));
  Fixture f;
  f.Browse({folder / u8"甲.001", folder / u8"乙.001", folder / u8"丙.001"});
  f.Convert();
  EXPECT_TRUE(f.view.messages.empty()) << "a batch ends in its results, not a box";
  ASSERT_EQ(f.view.batches.size(), 1u);
  const BatchResults& results = f.view.batches[0];
  EXPECT_EQ(results.caption, "HInt");
  EXPECT_EQ(results.headline, "共 3 个包：2 个完成（其中 1 个有警告），1 个失败");
  ASSERT_EQ(results.rows.size(), 3u);
  // Failures first, then warnings, then the rest.
  EXPECT_EQ(results.rows[0].package, "乙.001");
  EXPECT_EQ(results.rows[0].result, "失败");
  EXPECT_EQ(results.rows[1].package, "丙.001");
  EXPECT_EQ(results.rows[1].result, "有警告");
  EXPECT_EQ(results.rows[2].package, "甲.001");
  EXPECT_EQ(results.rows[2].result, "完成");
  EXPECT_EQ(results.icon, MessageIcon::Error);
  EXPECT_EQ(results.folder, folder.path);
  EXPECT_EQ(f.view.Last().statusLine, results.headline);
  // The failed package leaves no output and doesn't stop the one after it: the third still has its
  // .set file.
  EXPECT_EQ(NamesIn(folder.path), (std::vector<std::string>{"丙.001", "丙.set", "乙.001", "甲.001", "甲.set"}));
}

// The real engine behind the model: a package in a folder whose name fits
// no single narrow code page converts beside itself.
TEST(FormModelTest, ConvertsPackageInChineseFolderWithEngine) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"针织 Ωмя");
  fs::create_directory(folder);
  const Bytes settings = ToBytes("settings pass through");
  testing::WriteFile(folder / fs::path(u8"花型Ω.001"), testing::BuildPackage({{"abc.SET", settings}}));
  RecordingView view;
  FormModel model(view);
  // The answer is queued before Browse, which takes its path from the view. RunUntil then runs
  // until the model no longer works, and its result is asserted because the checks below mean
  // nothing after a timeout.
  view.answers.push_back({folder / fs::path(u8"花型Ω.001")});
  model.Browse();
  ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
  EXPECT_EQ(view.Last().facts.rfind("没有图案", 0), 0u) << view.Last().facts;
  model.Convert();
  ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].caption, "HInt");
  EXPECT_EQ(view.messages[0].text, "转换完成");
  EXPECT_EQ(view.messages[0].folder, folder);
  EXPECT_NE(view.messages[0].details.find("花型Ω.set"), std::string::npos) << view.messages[0].details;
  EXPECT_EQ(testing::ReadFile(folder / fs::path(u8"花型Ω.set")), settings);
}

TEST(FormModelTest, EngineFailureNamesFile) {
  TempDir dir;
  RecordingView view;
  FormModel model(view);
  // The file is never created. Browsing tells the failure only in the facts; the single message
  // counted at the end comes from Convert, so the failed reading raised no box of its own.
  view.answers.push_back({dir.path() / fs::path(u8"缺少.001")});
  model.Browse();
  ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
  EXPECT_EQ(view.Last().facts.rfind("无法读取此包：无法打开文件 ", 0), 0u) << view.Last().facts;
  model.Convert();
  ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text.rfind("转换失败。\n无法打开文件 ", 0), 0u) << view.messages[0].text;
  EXPECT_NE(view.messages[0].text.find("缺少.001"), std::string::npos) << view.messages[0].text;
}

#ifdef _WIN32
// An output the knitting software holds open without sharing is said to
// be in use, in both languages, never "没有权限": Windows refuses the
// rename over it as access denied, which the writer tells apart by asking
// the file (Wine answers a sharing violation at once).
TEST(FormWithEngineTest, OutputHeldOpenByAnotherProgramIsSaidToBeInUse) {
  for (const Language language : {Language::Chinese, Language::English}) {
    ChineseFolder folder;
    const fs::path package = folder / u8"花样.001";
    testing::WriteFile(package, ParameterPackage());
    testing::WriteFile(folder / u8"花样.set", ToBytes("earlier"));
    // Sharing for reading only lets others read the file but refuses them writing, deleting or
    // renaming over it while the handle is open. CreateFileW reports its own failure as
    // INVALID_HANDLE_VALUE, not as null.
    const HANDLE held = CreateFileW((folder / u8"花样.set").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RecordingView view;
    FormModel model(view, DefaultFormEngine(), language);
    view.answers.push_back({package});
    model.Browse();
    ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
    model.Convert();
    ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
    // Closed before the checks so that the file can be read back and the temporary folder removed;
    // an open handle without delete sharing would block the removal.
    CloseHandle(held);
    ASSERT_EQ(view.messages.size(), 1u);
    const std::string& text = view.messages[0].text;
    EXPECT_NE(text.find(language == Language::Chinese ? "文件正被其他程序使用" : "the file is in use by another program"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find(language == Language::Chinese ? "没有权限" : "permission denied"), std::string::npos) << text;
    EXPECT_NE(text.find(DisplayPath(folder / u8"花样.set")), std::string::npos) << text;
    // The failed replacement must leave the earlier output whole, with neither an empty nor a
    // half-written file in its place.
    EXPECT_EQ(testing::ReadFile(folder / u8"花样.set"), ToBytes("earlier"));
  }
}

// Regression: a package the knitting software holds open without sharing
// was "没有权限" (the C runtime's EACCES for a sharing violation); it is in use.
TEST(FormWithEngineTest, PackageHeldOpenByAnotherProgramIsSaidToBeInUse) {
  ChineseFolder folder;
  const fs::path package = folder / u8"花样.001";
  testing::WriteFile(package, ParameterPackage());
  // Share mode 0 refuses even reading, so the conversion already fails at opening the package and
  // the text speaks of opening, not of writing.
  const HANDLE held = CreateFileW(package.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Fixture f;
  f.Browse(package);
  f.Convert();
  CloseHandle(held);
  ASSERT_EQ(f.view.messages.size(), 1u);
  const std::string& text = f.view.messages[0].text;
  EXPECT_NE(text.find("无法打开文件 " + DisplayPath(package) + "（文件正被其他程序使用"), std::string::npos) << text;
  EXPECT_EQ(text.find("没有权限"), std::string::npos) << text;
}
#endif

}  // namespace
}  // namespace changetocon::form
