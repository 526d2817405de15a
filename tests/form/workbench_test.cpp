// What the window tells a technician away from its form: why a folder did
// not open, the work's progress on the taskbar (and in the caption), and
// the unpack limit chosen in its settings reaching the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/form/FormModel.h"
#include "app/form/ImageLimits.h"
#include "app/form/Messages.h"
#include "app/form/WindowCaption.h"
#include "tests/form/RecordingView.h"

namespace changetocon::form {
namespace {

namespace fs = std::filesystem;
using Cause = FolderNotOpened::Cause;

constexpr std::uint64_t kGB = std::uint64_t{1} << 30;
constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

// An engine whose conversions report half the package read, then wait
// for the test's word (or a cancel); each answers `answer`, and every call
// keeps the unpack limit it was given.
struct GatedEngine {
  std::atomic<bool> released{true};
  std::atomic<std::uint64_t> convertLimit{0};
  std::atomic<std::uint64_t> listLimit{0};
  std::atomic<std::uint64_t> previewLimit{0};
  std::atomic<std::int64_t> clockMs{0};
  Report answer;
  bool withPreview = false;  // the facts read with the plan, as the real engine does

  explicit GatedEngine(bool preview = false) : withPreview(preview) {}

  FormEngine Engine() {
    FormEngine engine{
        .convert =
            [this](const fs::path&, const fs::path&, const ConvertOptions&, const EngineOptions& options) {
              convertLimit = options.imageLimit;
              clockMs += 1000;  // long enough for a bar
              if (options.readProgress) options.readProgress(50, 100);
              while (!released) {
                if (options.cancelRequested()) {
                  Report cancelled;
                  cancelled.code = ResultCode::Cancelled;
                  return cancelled;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              return answer;
            },
        .list =
            [this](const fs::path&, const ConvertOptions&, const EngineOptions& options) {
              listLimit = options.imageLimit;
              return Report{};
            },
        .now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clockMs.load())); },
    };
    if (withPreview) {
      engine.preview = [this](const fs::path&, const fs::path&, const ConvertOptions&, const EngineOptions& options) {
        previewLimit = options.imageLimit;
        return OutputPreview{};
      };
    }
    return engine;
  }
};

Report Written(const fs::path& file) {
  Report report;
  report.written.push_back(file);
  return report;
}

Report Failed() {
  Report report;
  report.code = ResultCode::Failed;
  report.errors.push_back(Problem{.kind = ErrorKind::OutputFailed, .file = "/knit/abc.con", .osError = EBUSY});
  return report;
}

struct Bench {
  GatedEngine engine;
  RecordingView view;
  FormModel model;
  explicit Bench(Language language = Language::Chinese, bool withPreview = false)
      : engine(withPreview), model(view, engine.Engine(), language) {}

  void Choose(std::vector<fs::path> packages) {
    view.answers.push_back(std::move(packages));
    model.Browse();
    ASSERT_TRUE(view.RunUntil([this] { return !model.Working(); }));
  }
  void ConvertToTheEnd() {
    model.Convert();
    ASSERT_TRUE(view.RunUntil([this] { return !model.Working(); }));
  }
  bool Showed(TaskbarProgress progress) const {
    return std::any_of(view.shown.begin(), view.shown.end(),
                       [progress](const FormState& state) { return state.taskbar == progress; });
  }
};

struct FolderCase {
  Language language;
  Cause cause;
  const char* systemText;
  const char* says;
};

class FolderNotOpenedBox : public ::testing::TestWithParam<FolderCase> {};

// Regression: "打开文件夹" without a file manager did nothing visible.
TEST_P(FolderNotOpenedBox, SaysWhyAndGivesThePath) {
  const FolderCase& c = GetParam();
  Bench bench(c.language);
  bench.engine.answer = Written("/knit/out/abc.con");
  bench.view.openFolderAnswer = true;
  bench.view.openFolderFailure = FolderNotOpened{.cause = c.cause, .systemText = c.systemText};
  bench.Choose({"/knit/abc.001"});
  bench.ConvertToTheEnd();
  ASSERT_EQ(bench.view.openedFolders, (std::vector<fs::path>{"/knit/out"}));
  ASSERT_EQ(bench.view.messages.size(), 2u) << "the result's box, then why the folder did not open";
  const Message& box = bench.view.messages[1];
  EXPECT_EQ(box.text, Say(c.language, TextId::FolderNotOpened));
  EXPECT_EQ(box.icon, MessageIcon::Warning);
  EXPECT_FALSE(box.folder) << "no second offer to open it";
  EXPECT_EQ(box.details.rfind(DisplayPath("/knit/out") + "\n", 0), 0u) << box.details;
  EXPECT_NE(box.details.find(c.says), std::string::npos) << box.details;
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FolderNotOpenedBox,
    ::testing::Values(
        FolderCase{Language::Chinese, Cause::NoFileManager, "", "没有找到能打开文件夹的文件管理器"},
        FolderCase{Language::English, Cause::NoFileManager, "", "no file manager was found"},
        FolderCase{Language::Chinese, Cause::FolderMissing, "", "找不到该文件或文件夹"},
        FolderCase{Language::English, Cause::FolderMissing, "", "the file or folder cannot be found"},
        FolderCase{Language::Chinese, Cause::NoPermission, "", "没有权限"},
        FolderCase{Language::Chinese, Cause::Other, "Class not registered",
                   "Class not registered，请自己打开上面的路径"},
        FolderCase{Language::English, Cause::Other, "Class not registered",
                   "Class not registered; open the path above yourself"}));

TEST(WorkbenchTest, FolderThatOpensSaysNothingMore) {
  Bench bench;
  bench.engine.answer = Written("/knit/abc.con");
  bench.view.openFolderAnswer = true;
  bench.Choose({"/knit/abc.001"});
  bench.ConvertToTheEnd();
  EXPECT_EQ(bench.view.openedFolders.size(), 1u);
  EXPECT_EQ(bench.view.messages.size(), 1u);
}

// A batch shows its share on the taskbar as it runs, paused while it
// stops, and nothing once it is over.
TEST(WorkbenchTest, TaskbarFollowsTheBatchAndIsClearedAtTheEnd) {
  Bench bench;
  bench.engine.answer = Written("/knit/a.con");
  bench.Choose({"/knit/a.001", "/knit/b.001"});
  EXPECT_EQ(bench.view.Last().taskbar, TaskbarProgress::None);
  bench.engine.released = false;
  bench.model.Convert();
  ASSERT_TRUE(bench.view.RunUntil([&] {
    return bench.view.Last().taskbar == TaskbarProgress::Normal && bench.view.Last().progressPercent > 0;
  }));
  EXPECT_EQ(bench.view.Last().progressPercent, 25) << "half of the first of two";
  bench.model.Cancel();
  EXPECT_EQ(bench.view.Last().taskbar, TaskbarProgress::Paused);
  ASSERT_TRUE(bench.view.RunUntil([&] { return !bench.model.Working(); }));
  EXPECT_EQ(bench.view.Last().taskbar, TaskbarProgress::None);
  EXPECT_FALSE(bench.Showed(TaskbarProgress::Error)) << "a cancel is no failure";
}

// A failure shows red on the taskbar while its box or results are up
// (the technician may be at another window), and is cleared once closed.
TEST(WorkbenchTest, FailureIsShownOnTheTaskbarWhileItsBoxIsUp) {
  for (const std::size_t packages : {std::size_t{1}, std::size_t{2}}) {
    Bench bench;
    bench.engine.answer = Failed();
    bench.Choose(packages == 1 ? std::vector<fs::path>{"/knit/a.001"}
                               : std::vector<fs::path>{"/knit/a.001", "/knit/b.001"});
    bench.ConvertToTheEnd();
    ASSERT_EQ(bench.view.shownAtMessage.size(), 1u) << packages;
    EXPECT_EQ(bench.view.shownAtMessage[0].taskbar, TaskbarProgress::Error) << packages;
    EXPECT_FALSE(bench.view.shownAtMessage[0].busy);
    EXPECT_EQ(bench.view.Last().taskbar, TaskbarProgress::None) << packages;
  }
}

TEST(WorkbenchTest, SuccessLeavesTheTaskbarClear) {
  Bench bench;
  bench.engine.answer = Written("/knit/a.con");
  bench.Choose({"/knit/a.001", "/knit/b.001"});
  bench.ConvertToTheEnd();
  EXPECT_TRUE(bench.Showed(TaskbarProgress::Normal));
  EXPECT_EQ(bench.view.shownAtMessage.at(0).taskbar, TaskbarProgress::None);
  EXPECT_FALSE(bench.Showed(TaskbarProgress::Error));
}

struct CaptionCase {
  TaskbarProgress progress;
  Language language;
  std::string caption;
};

class CaptionCarriesTheShare : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionCarriesTheShare, OnlyWhileWorkShows) {
  FormState state;
  state.taskbar = GetParam().progress;
  state.progressPercent = 37;
  const std::string base = WindowCaption(GetParam().language, "Oct 19 2018");
  EXPECT_EQ(CaptionWithProgress(base, state, GetParam().language), GetParam().caption);
}

INSTANTIATE_TEST_SUITE_P(
    States, CaptionCarriesTheShare,
    ::testing::Values(CaptionCase{TaskbarProgress::Normal, Language::Chinese, "37% — Vexora解码 V.Oct 19 2018 - 1"},
                      CaptionCase{TaskbarProgress::Paused, Language::English, "37% — changetocon V.Oct 19 2018 - 1"},
                      // Restored after the work, and no percentage for a failure.
                      CaptionCase{TaskbarProgress::None, Language::Chinese, "Vexora解码 V.Oct 19 2018 - 1"},
                      CaptionCase{TaskbarProgress::Error, Language::English, "changetocon V.Oct 19 2018 - 1"}));

// The limit chosen in the settings reaches every engine call after it,
// the reading of a package's facts as well as its conversion.
TEST(WorkbenchTest, ChosenImageLimitReachesTheEngine) {
  Bench bench;
  bench.engine.answer = Written("/knit/abc.con");
  EXPECT_EQ(bench.view.Last().imageLimit, kDefaultImageLimit);
  bench.model.SetImageLimit(4 * kGB);
  EXPECT_EQ(bench.view.Last().imageLimit, 4 * kGB);
  bench.Choose({"/knit/abc.001"});
  EXPECT_EQ(bench.engine.listLimit, 4 * kGB);
  bench.ConvertToTheEnd();
  EXPECT_EQ(bench.engine.convertLimit, 4 * kGB);
  bench.model.SetImageLimit(0);  // no limit at all is never taken
  EXPECT_EQ(bench.view.Last().imageLimit, 4 * kGB);

  // The facts read with the plan of the package's outputs take it too.
  Bench planned(Language::Chinese, true);
  planned.model.SetImageLimit(2 * kGB);
  planned.Choose({"/knit/abc.001"});
  EXPECT_EQ(planned.engine.previewLimit, 2 * kGB);
  EXPECT_EQ(planned.engine.listLimit, 0u);
}

TEST(ImageLimitsTest, ChoicesTickTheCurrentAndNameTheDefault) {
  const std::vector<ImageLimitChoice> zh = ImageLimitChoices(kDefaultImageLimit, Language::Chinese);
  ASSERT_EQ(zh.size(), 7u);
  EXPECT_EQ(zh.front(), (ImageLimitChoice{.bytes = 256 * kMB, .label = "256 MB"}));
  EXPECT_EQ(zh[2], (ImageLimitChoice{.bytes = kGB, .label = "1 GB（默认）", .chosen = true}));
  EXPECT_EQ(zh.back().label, "16 GB");
  EXPECT_EQ(std::count_if(zh.begin(), zh.end(), [](const ImageLimitChoice& c) { return c.chosen; }), 1);
  EXPECT_EQ(ImageLimitChoices(kDefaultImageLimit, Language::English)[2].label, "1 GB (default)");
  // A limit set elsewhere (the settings file by hand) is offered in its place, ticked.
  const std::vector<ImageLimitChoice> odd = ImageLimitChoices(3 * kGB, Language::Chinese);
  ASSERT_EQ(odd.size(), 8u);
  EXPECT_EQ(odd[4], (ImageLimitChoice{.bytes = 3 * kGB, .label = "3 GB", .chosen = true}));
  EXPECT_FALSE(odd[2].chosen);
}

TEST(ImageLimitsTest, SettingKeepsBytesAndRefusesWhatIsNoLimit) {
  EXPECT_EQ(ImageLimitSetting(4 * kGB), "4294967296");
  EXPECT_EQ(ImageLimitFromSetting("4294967296"), 4 * kGB);
  for (const std::string_view bad : {"", "0", "-1", "1G", "12 ", "99999999999999999999999"})
    EXPECT_EQ(ImageLimitFromSetting(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace changetocon::form
