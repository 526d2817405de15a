// The form model driven as a window would drive it: a recording view stands
// in for the controls, the dialog and the message box, and runs what the
// worker posts on the test's thread, as a window's message loop would; a
// recording engine (or the real one) stands behind the commands.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/form/FormModel.h"
#include "app/form/Messages.h"
#include "app/form/WindowCaption.h"
#include "tests/form/RecordingView.h"
#include "tests/support/GccRestrictBug.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon::form {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

// Holds the engine inside a call until the test opens it.
class Gate {
 public:
  void Enter() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool WaitEntered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return entered_; });
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Opens the gate from another thread after `delay`, while the test's
  // thread waits on the engine; the thread is joined when the result goes.
  std::jthread OpenLater(std::chrono::milliseconds delay) {
    return std::jthread([this, delay] {
      std::this_thread::sleep_for(delay);
      Open();
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

// Records the engine calls and answers them with a given report. Calls
// come from the worker thread; the test reads them once the model is idle.
struct RecordingEngine {
  struct Call {
    fs::path package;
    std::optional<ConvertOptions> tables;  // none: a listing
    fs::path outputFolder;
  };
  std::mutex mutex;
  std::vector<Call> calls;
  Report answer;
  std::function<Report(const fs::path&)> answerFor;  // when set, answers in place of `answer`
  Report listing;
  Gate* gate = nullptr;          // when set, conversions wait in it
  Gate* listGate = nullptr;      // when set, listings wait in it
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;  // reported by each conversion
  // The model's clock, in milliseconds; each progress report moves it on by `progressTick`.
  std::atomic<std::int64_t> clockMs{0};
  std::chrono::milliseconds progressTick{0};

  Report Answer(const fs::path& package, std::optional<ConvertOptions> tables, const EngineOptions& options,
                Gate* wait, const fs::path& outputFolder = {}) {
    {
      const std::lock_guard lock(mutex);
      calls.push_back({package, tables, outputFolder});
    }
    for (const auto& [read, total] : progress) {
      clockMs += progressTick.count();
      if (options.readProgress) options.readProgress(read, total);
    }
    if (wait != nullptr) wait->Enter();
    if (options.cancelRequested && options.cancelRequested()) {
      Report cancelled;
      cancelled.code = ResultCode::Cancelled;
      cancelled.errors.push_back(Problem{.kind = ErrorKind::Cancelled, .file = PathToUtf8(package)});
      return cancelled;
    }
    return answerFor ? answerFor(package) : answer;
  }

  FormEngine Engine() {
    return FormEngine{
        .convert = [this](const fs::path& package, const fs::path& outputFolder, const ConvertOptions& tables,
                          const EngineOptions& options) { return Answer(package, tables, options, gate, outputFolder); },
        .list =
            [this](const fs::path& package, const ConvertOptions&, const EngineOptions& options) {
              Report result = Answer(package, std::nullopt, options, listGate);
              return result.ok() ? listing : result;
            },
        .now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clockMs.load())); },
    };
  }
  std::vector<Call> Conversions() {
    const std::lock_guard lock(mutex);
    std::vector<Call> conversions;
    for (const Call& call : calls) {
      if (call.tables) conversions.push_back(call);
    }
    return conversions;
  }
};

Report Failed(ErrorKind kind, const std::string& file) {
  Report report;
  report.code = ResultCode::Failed;
  report.errors.push_back(Problem{.kind = kind, .file = file});
  return report;
}

Report Written(std::vector<fs::path> files) {
  Report report;
  report.written = std::move(files);
  return report;
}

// The recording engine is made before the model that calls it.
struct EngineFirst {
  RecordingEngine engine;
};

struct Fixture : EngineFirst, DrivenModel {
  Fixture() : DrivenModel(engine.Engine()) {}
};

TEST(FormModelTest, StartStateIsShownAtOnce) {
  Fixture f;
  ASSERT_EQ(f.view.shown.size(), 1u);
  EXPECT_EQ(f.view.Last(), (FormState{.convertStitch = true, .convertSpeed = true, .busy = false,
                                      .statusLine = "等待转换", .outputText = "各包所在的文件夹"}));
  EXPECT_EQ(f.model.Tables(), ConvertOptions{});
  EXPECT_TRUE(f.view.dialogs.empty());
}

TEST(FormModelTest, BrowseFillsPathAndResetsStatus) {
  Fixture f;
  f.engine.answer = Written({"/knit/abc.con"});
  f.Browse("/knit/abc.001");
  f.Convert();
  ASSERT_EQ(f.view.Last().statusLine.rfind("转换完成", 0), 0u) << f.view.Last().statusLine;
  f.Browse("/knit/second.001");
  EXPECT_EQ(f.view.Last().Path(), fs::path("/knit/second.001"));
  EXPECT_EQ(f.view.Last().statusLine, "等待转换");
  // The dialog offers several packages, and starts where the last one was chosen.
  ASSERT_EQ(f.view.dialogs.size(), 2u);
  EXPECT_TRUE(f.view.dialogs[0].several);
  EXPECT_EQ(f.view.dialogs[0].startFolder, fs::path());
  EXPECT_EQ(f.view.dialogs[1].startFolder, fs::path("/knit"));
  EXPECT_EQ(f.view.Last().lastFolder, fs::path("/knit"));
}

TEST(FormModelTest, DialogStartsInRestoredFolder) {
  Fixture f;
  f.model.RestoreLastFolder("/patterns/2026");
  EXPECT_EQ(f.view.Last().lastFolder, fs::path("/patterns/2026"));
  f.model.Browse();
  ASSERT_EQ(f.view.dialogs.size(), 1u);
  EXPECT_EQ(f.view.dialogs[0].startFolder, fs::path("/patterns/2026"));
}

TEST(FormModelTest, BrowseCancelChangesNothing) {
  Fixture f;
  f.Browse("/knit/abc.001");
  const std::size_t shows = f.view.shown.size();
  f.model.Browse();
  EXPECT_EQ(f.view.dialogs.size(), 2u);
  EXPECT_EQ(f.view.shown.size(), shows);
  EXPECT_EQ(f.model.State().Path(), fs::path("/knit/abc.001"));
}

TEST(FormModelTest, ConvertWithNothingChosenAsksForPackages) {
  Fixture f;
  f.model.Convert();
  ASSERT_EQ(f.view.dialogs.size(), 1u) << "the file dialog opens";
  EXPECT_TRUE(f.view.dialogs[0].several);
  EXPECT_FALSE(f.model.Working());
  EXPECT_TRUE(f.engine.calls.empty());
  EXPECT_TRUE(f.view.messages.empty());
  EXPECT_EQ(f.view.shown.size(), 1u);
  // A choice made there fills the path box and waits for "转换" again.
  f.view.answers.push_back({fs::path("/knit/abc.001")});
  f.model.Convert();
  f.Settle();
  EXPECT_EQ(f.view.Last().Path(), fs::path("/knit/abc.001"));
  EXPECT_TRUE(f.engine.Conversions().empty());
}

struct FlagsCase {
  bool stitch;
  bool speed;
};

class ConvertFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ConvertFlags, FollowCheckBoxes) {
  Fixture f;
  f.Browse("/knit/abc.001");
  f.model.SetConvertStitch(GetParam().stitch);
  f.model.SetConvertSpeed(GetParam().speed);
  EXPECT_EQ(f.view.Last().convertStitch, GetParam().stitch);
  EXPECT_EQ(f.view.Last().convertSpeed, GetParam().speed);
  f.Convert();
  const std::vector<RecordingEngine::Call> calls = f.engine.Conversions();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].package, fs::path("/knit/abc.001"));
  EXPECT_EQ(calls[0].tables,
            (ConvertOptions{.convertStitchTable = GetParam().stitch, .convertSpeedTable = GetParam().speed}));
}

INSTANTIATE_TEST_SUITE_P(Boxes, ConvertFlags,
                         ::testing::Values(FlagsCase{false, false}, FlagsCase{true, false}, FlagsCase{false, true},
                                           FlagsCase{true, true}));

TEST(FormModelTest, SuccessShowsDoneStatusThenHintBoxSayingWhatWasWrittenWhere) {
  Fixture f;
  f.engine.answer = Written({"/knit/abc.con", "/knit/abc.dat"});
  f.Browse("/knit/abc.001");
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  const Message& box = f.view.messages[0];
  EXPECT_EQ(box.caption, "HInt");
  EXPECT_EQ(box.text, "转换完成");
  EXPECT_EQ(box.details, "已写出 2 个文件到 " + DisplayPath("/knit") + "：\nabc.con、abc.dat");
  EXPECT_EQ(box.icon, MessageIcon::None);
  EXPECT_EQ(box.folder, fs::path("/knit"));
  // The label and the status line say so before the box comes up, and the window is idle again.
  EXPECT_EQ(f.view.shownAtMessage[0].statusLine.rfind("转换完成", 0), 0u) << f.view.shownAtMessage[0].statusLine;
  EXPECT_EQ(f.view.shownAtMessage[0].statusLine, "转换完成：已写出 2 个文件到 " + DisplayPath("/knit"));
  EXPECT_FALSE(f.view.shownAtMessage[0].busy);
  EXPECT_FALSE(f.view.shownAtMessage[0].progressVisible);
  // The status line keeps the result once the box is closed.
  EXPECT_EQ(f.view.Last().statusLine, f.view.shownAtMessage[0].statusLine);
  EXPECT_TRUE(f.view.openedFolders.empty());
}

TEST(FormModelTest, BoxOpensTheFolderWhenAsked) {
  Fixture f;
  f.engine.answer = Written({"/knit/out/abc.con"});
  f.view.openFolderAnswer = true;
  f.Browse("/knit/abc.001");
  f.Convert();
  EXPECT_EQ(f.view.openedFolders, (std::vector<fs::path>{"/knit/out"}));
}

TEST(FormModelTest, SuccessBoxListsWarningsWithWarningIcon) {
  Fixture f;
  f.engine.answer = Written({"/knit/abc.con"});
  f.engine.answer.warnings.push_back(
      Warning{.kind = WarningKind::DuplicateMember, .file = "/knit/abc.001", .member = "abc.SET"});
  f.Browse("/knit/abc.001");
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  EXPECT_EQ(f.view.messages[0].text, "转换完成");
  EXPECT_EQ(f.view.messages[0].icon, MessageIcon::Warning);
  EXPECT_EQ(f.view.messages[0].details, WrittenText(f.engine.answer) + "\n\n警告：\nabc.001：成员 abc.SET 重复，已忽略");
}

// A damaged member warns for each of its rows: the box folds them into one
// line as the batch results and the command line do; the status line
// counts every warning.
TEST(FormModelTest, SuccessBoxFoldsAWarningOverManyRowsIntoOneLine) {
  Fixture f;
  f.engine.answer = Written({"/knit/abc.con"});
  for (std::uint32_t row = 1; row <= 399; ++row)
    f.engine.answer.warnings.push_back(
        Warning{.kind = WarningKind::YarnBlockOutside, .file = "/knit/abc.001", .member = "abc.YAR", .row = row});
  f.Browse("/knit/abc.001");
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  EXPECT_EQ(f.view.messages[0].details, WrittenText(f.engine.answer) +
                                            "\n\n警告：\nabc.001：成员 abc.YAR 第 1、2、3 行及另外 396 行：纱嘴块位于成员之外");
  EXPECT_NE(f.view.Last().statusLine.find("，399 条警告"), std::string::npos) << f.view.Last().statusLine;
}

TEST(FormModelTest, FailureShowsWhyWithErrorIcon) {
  Fixture f;
  f.engine.answer = Failed(ErrorKind::NotGzip, "/knit/abc.001");
  f.Browse("/knit/abc.001");
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  EXPECT_EQ(f.view.messages[0].caption, "HInt");
  EXPECT_EQ(f.view.messages[0].icon, MessageIcon::Error);
  EXPECT_FALSE(f.view.messages[0].folder);
  EXPECT_EQ(f.view.messages[0].text.rfind("转换失败。\n", 0), 0u) << f.view.messages[0].text;
  EXPECT_NE(f.view.messages[0].text.find("abc.001"), std::string::npos);
  EXPECT_EQ(f.view.Last().statusLine.rfind("转换失败：", 0), 0u) << f.view.Last().statusLine;
  EXPECT_FALSE(f.view.Last().busy);
}

TEST(FormModelTest, BusyWhileEngineRunsAndCommandsRefused) {
  Fixture f;
  Gate gate;
  f.engine.gate = &gate;
  f.Browse("/knit/abc.001");
  f.model.Convert();
  ASSERT_TRUE(gate.WaitEntered());
  EXPECT_TRUE(f.view.Last().busy);
  EXPECT_TRUE(f.model.Working());
  // A second press, a browse, a drop or an open while the conversion runs is refused.
  f.view.answers.push_back({fs::path("/knit/other.001")});
  f.model.Convert();
  f.model.Browse();
  const fs::path dropped[] = {"/knit/dropped.001"};
  EXPECT_FALSE(f.model.Drop(dropped));
  f.model.Open(dropped);
  gate.Open();
  f.Settle();
  EXPECT_EQ(f.engine.Conversions().size(), 1u);
  EXPECT_EQ(f.view.dialogs.size(), 1u);
  EXPECT_EQ(f.model.State().Path(), fs::path("/knit/abc.001"));
  EXPECT_FALSE(f.model.State().busy);
  EXPECT_EQ(f.view.messages.size(), 1u);
}

TEST(FormModelTest, CancelStopsTheWorkAndIsNoFailure) {
  Fixture f;
  Gate gate;
  f.engine.gate = &gate;
  f.Browse("/knit/abc.001");
  f.model.Convert();
  ASSERT_TRUE(gate.WaitEntered());
  f.model.Cancel();
  EXPECT_TRUE(f.view.Last().cancelling);
  EXPECT_TRUE(f.view.Last().busy);
  EXPECT_EQ(f.view.Last().statusLine, "正在取消……");
  gate.Open();
  f.Settle();
  EXPECT_TRUE(f.view.messages.empty()) << "a cancelled conversion is not reported as a failure";
  EXPECT_FALSE(f.view.Last().busy);
  EXPECT_FALSE(f.view.Last().cancelling);
  EXPECT_EQ(f.view.Last().statusLine, "已取消，没有写入任何文件");
  // Cancel with nothing running does nothing.
  const std::size_t shows = f.view.shown.size();
  f.model.Cancel();
  EXPECT_EQ(f.view.shown.size(), shows);
}

TEST(FormModelTest, CancelInBatchLeavesTheRestUnstarted) {
  Fixture f;
  Gate gate;
  f.engine.gate = &gate;
  f.Browse({"/knit/a.001", "/knit/b.001", "/knit/c.001"});
  f.model.Convert();
  ASSERT_TRUE(gate.WaitEntered());
  f.model.Cancel();
  gate.Open();
  f.Settle();
  EXPECT_EQ(f.engine.Conversions().size(), 1u);
  EXPECT_TRUE(f.view.messages.empty());
  ASSERT_EQ(f.view.batches.size(), 1u);
  const BatchResults& results = f.view.batches[0];
  EXPECT_EQ(results.headline, "共 3 个包：0 个完成，1 个已取消，2 个未开始");
  EXPECT_EQ(results.rows, (std::vector<BatchRow>{{"a.001", "已取消", "没有写入任何文件"},
                                                 {"b.001", "未开始", "已取消，未转换"},
                                                 {"c.001", "未开始", "已取消，未转换"}}));
  EXPECT_EQ(results.icon, MessageIcon::None);
  EXPECT_FALSE(results.folder) << "nothing was written";
}

TEST(FormModelTest, CloseWhileBusyCancelsWaitsAndDropsWhatIsPosted) {
  RecordingView view;
  RecordingEngine engine;
  Gate gate;
  engine.gate = &gate;
  FormModel model(view, engine.Engine());
  view.answers.push_back({fs::path("/knit/abc.001")});
  model.Browse();
  ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
  model.Convert();
  ASSERT_TRUE(gate.WaitEntered());
  // The window closes: the engine is told to stop and Close waits for it.
  const std::jthread opener = gate.OpenLater(50ms);
  model.Close();
  view.RunPosted();
  EXPECT_TRUE(view.messages.empty());
  EXPECT_TRUE(view.batches.empty());
  EXPECT_EQ(engine.Conversions().size(), 1u);
}

// Fault: an output of an earlier conversion that the new one does not make
// was left beside the new set unnamed, and a set that a killed run left
// was settled without a word. The engine names both; the window says them.
TEST(FormModelTest, RemovedFilesAndSettledSetsAreSaid) {
  Fixture f;
  f.engine.answer = Written({"/knit/p.con", "/knit/p.dat"});
  f.engine.answer.removed = {"/knit/p.dst"};
  f.engine.answer.recovered = {{"/knit", RecoveryKind::Completed, 3}};
  f.Browse("/knit/p.001");
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  EXPECT_EQ(f.view.messages[0].details, "已写出 2 个文件到 " + DisplayPath("/knit") +
                                            "：\np.con、p.dat\n已删除上次转换的 1 个文件（本次不再生成）：p.dst\n" +
                                            DisplayPath("/knit") + "：已补完上次中断的转换留下的一组文件（3 个文件）");

  // A failure after the settling says the settling too.
  f.engine.answer = Failed(ErrorKind::NotGzip, "/knit/p.001");
  f.engine.answer.recovered = {{"/knit", RecoveryKind::Undone, 4}};
  f.Convert();
  ASSERT_EQ(f.view.messages.size(), 2u);
  GCC12_BOGUS_RESTRICT_BEGIN
  EXPECT_TRUE(f.view.messages[1].text.ends_with(
      "\n" + DisplayPath("/knit") + "：已撤销上次中断的转换留下的一组文件（删除了 4 个临时文件）"))
      << f.view.messages[1].text;
  GCC12_BOGUS_RESTRICT_END

  // In a batch, each package's row.
  f.engine.answerFor = [](const fs::path& package) {
    Report report = Written({package.parent_path() / "q.con"});
    if (package.filename() == "q.001") report.removed = {package.parent_path() / "q.dst", package.parent_path() / "q.yar"};
    if (package.filename() == "r.001") report.recovered = {{"/knit", RecoveryKind::Undone, 1}};
    return report;
  };
  f.Browse(std::vector<fs::path>{"/knit/q.001", "/knit/r.001"});
  f.Convert();
  ASSERT_EQ(f.view.batches.size(), 1u);
  const BatchResults& results = f.view.batches[0];
  ASSERT_EQ(results.rows.size(), 2u);
  // Ahead of the written files, whose list fills the row's column.
  EXPECT_EQ(results.rows[0].detail, "删除了上次转换的 2 个文件：q.dst、q.yar；1 个文件：q.con");
  EXPECT_EQ(results.rows[1].detail,
            DisplayPath("/knit") + "：已撤销上次中断的转换留下的一组文件（删除了 1 个临时文件）；1 个文件：q.con");
}

TEST(FormModelTest, BatchConvertsOneAfterAnotherWithOneSummary) {
  Fixture f;
  f.engine.answerFor = [](const fs::path& package) {
    if (package.filename() == "bad.001") return Failed(ErrorKind::NotGzip, PathToUtf8(package));
    Report report = Written({package.parent_path() / "x.con", package.parent_path() / "x.dat"});
    if (package.filename() == "warn.001") {
      report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .member = "x.SET"});
    }
    return report;
  };
  f.Browse({"/knit/good.001", "/knit/warn.001", "/knit/bad.001"});
  EXPECT_EQ(f.view.Last().selectionText, "3 个文件：good.001、warn.001、bad.001");
  EXPECT_EQ(f.view.Last().Path(), fs::path());
  EXPECT_TRUE(f.view.Last().facts.empty());
  f.Convert();
  const std::vector<RecordingEngine::Call> calls = f.engine.Conversions();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].package, fs::path("/knit/bad.001"));
  // "1/3", "2/3", "3/3" in turn, with the bar shown from the start.
  std::vector<std::string> counts;
  for (const FormState& state : f.view.shown) {
    if (state.busy && (counts.empty() || counts.back() != state.progressText)) counts.push_back(state.progressText);
    if (state.busy) {
      EXPECT_TRUE(state.progressVisible);
    }
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"1/3", "2/3", "3/3"}));
  EXPECT_TRUE(f.view.messages.empty()) << "a batch ends in its results view, not a box";
  ASSERT_EQ(f.view.batches.size(), 1u);
  const BatchResults& results = f.view.batches[0];
  EXPECT_EQ(results.caption, "HInt");
  EXPECT_EQ(results.headline, "共 3 个包：2 个完成（其中 1 个有警告），1 个失败");
  // The failure first, then the package with warnings, then the one done.
  ASSERT_EQ(results.rows.size(), 3u);
  EXPECT_EQ(results.rows[0].package, "bad.001");
  EXPECT_EQ(results.rows[0].result, "失败");
  EXPECT_EQ(results.rows[0].detail.rfind("文件 ", 0), 0u) << results.rows[0].detail;
  EXPECT_EQ(results.rows[1].package, "warn.001");
  EXPECT_EQ(results.rows[1].result, "有警告");
  EXPECT_EQ(results.rows[1].detail, "1 条警告：成员 x.SET 重复，已忽略；2 个文件：x.con、x.dat");
  EXPECT_EQ(results.rows[2], (BatchRow{"good.001", "完成", "2 个文件：x.con、x.dat"}));
  EXPECT_EQ(results.kinds, (std::vector<RowKind>{RowKind::Failed, RowKind::Warned, RowKind::Done}));
  EXPECT_EQ(results.icon, MessageIcon::Error);
  EXPECT_EQ(results.folder, fs::path("/knit"));
  EXPECT_EQ(f.view.Last().statusLine, results.headline);
}

// The engine reports its faults in its reports; a call that threw all the
// same ended the whole window (std::terminate on the worker's thread). It
// fails its package alone: the facts say why, and a batch goes on.
TEST(FormModelTest, ACallThatThrowsFailsItsPackageAloneAndTheBatchGoesOn) {
  Fixture f;
  f.engine.answerFor = [](const fs::path& package) -> Report {
    if (package.filename() == "bad.001") throw std::runtime_error("out of the blue");
    return Written({package.parent_path() / "x.con"});
  };
  f.Browse("/knit/bad.001");
  const std::string facts = f.view.Last().facts;
  EXPECT_EQ(facts.rfind("无法读取此包：处理文件 ", 0), 0u) << facts;
  EXPECT_NE(facts.find("bad.001 时本工具出现意外错误，没有写入任何文件"), std::string::npos) << facts;
  EXPECT_NE(facts.find("out of the blue"), std::string::npos) << facts;
  f.Browse(std::vector<fs::path>{"/knit/bad.001", "/knit/good.001"});
  f.Convert();
  ASSERT_EQ(f.view.batches.size(), 1u);
  const BatchResults& results = f.view.batches[0];
  ASSERT_EQ(results.rows.size(), 2u);
  EXPECT_EQ(results.rows[0].result, "失败");
  EXPECT_NE(results.rows[0].detail.find("out of the blue"), std::string::npos) << results.rows[0].detail;
  EXPECT_EQ(results.rows[1], (BatchRow{"good.001", "完成", "1 个文件：x.con"}));
  EXPECT_FALSE(f.view.Last().busy);
}

TEST(FormModelTest, ProgressReachesTheWindowThrottledAndOnlyWhenSlow) {
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "slow" : "fast");
    Fixture f;
    f.engine.answer = Written({"/knit/abc.con"});
    // A 200 MiB package reported every 256 KiB: 800 reports.
    constexpr std::uint64_t kTotal = 200ull << 20;
    for (std::uint64_t read = 256 << 10; read <= kTotal; read += 256 << 10) f.engine.progress.push_back({read, kTotal});
    f.Browse("/knit/abc.001");
    const std::size_t before = f.view.shown.size();
    // Slow: the package takes 5 ms a report, so the bar shows after 80 of them.
    if (slow) f.engine.progressTick = 5ms;
    f.Convert();
    int visible = 0;
    int lastPercent = -1;
    for (std::size_t i = before; i < f.view.shown.size(); ++i) {
      if (f.view.shown[i].progressVisible) {
        ++visible;
        EXPECT_GE(f.view.shown[i].progressPercent, lastPercent);
        lastPercent = f.view.shown[i].progressPercent;
      }
    }
    EXPECT_LE(f.view.shown.size() - before, 110u) << "at most one update a percent";
    if (slow) {
      EXPECT_GE(visible, 80);
      EXPECT_EQ(lastPercent, 100);
    } else {
      EXPECT_EQ(visible, 0) << "a quick package shows no bar";
    }
  }
}

TEST(FormModelTest, ChosenPackageShowsItsFacts) {
  Fixture f;
  f.engine.listing.packages.push_back(PackageSummary{
      .counters = {.rows = 201, .yarnRows = 150, .parameterRecords = 7, .controlRecords = 3, .dstProduced = true,
                   .patternWidth = 640, .patternHeight = 200}});
  Gate gate;
  f.engine.listGate = &gate;
  f.view.answers.push_back({fs::path("/knit/abc.001")});
  f.model.Browse();
  EXPECT_EQ(f.view.Last().facts, "正在读取包的内容……");
  EXPECT_FALSE(f.view.Last().busy) << "reading the facts does not hold up the commands";
  gate.Open();
  f.Settle();
  EXPECT_EQ(f.view.Last().facts, "图案 640 × 200，201 行，其中 150 行带纱嘴\n参数记录 7 条，控制记录 3 条，将写出 .dst");
  EXPECT_TRUE(f.engine.Conversions().empty()) << "choosing writes nothing";
}

TEST(FormModelTest, ConvertingStopsReadingFactsAndShowsTheConversionsFacts) {
  Fixture f;
  Gate gate;
  f.engine.listGate = &gate;
  f.engine.answer = Written({"/knit/abc.con"});
  f.engine.answer.packages.push_back(PackageSummary{.counters = {.rows = 5}});
  f.view.answers.push_back({fs::path("/knit/abc.001")});
  f.model.Browse();
  ASSERT_TRUE(gate.WaitEntered());
  const std::jthread opener = gate.OpenLater(20ms);
  f.Convert();
  EXPECT_EQ(f.engine.Conversions().size(), 1u);
  EXPECT_EQ(f.view.Last().facts.rfind("没有图案，5 行", 0), 0u) << f.view.Last().facts;
}

struct DropCase {
  std::string name;
  std::vector<std::string> items;  // "file:NAME", "folder:NAME" or "missing:NAME"
  std::vector<std::string> taken;
};

class DropPackage : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropPackage, TakesPackageFilesAndFoldersOfThem) {
  TempDir dir;
  std::vector<fs::path> files;
  for (const std::string& item : GetParam().items) {
    const std::string kind = item.substr(0, item.find(':'));
    const fs::path path = dir.path() / PathFromUtf8(item.substr(item.find(':') + 1));
    if (kind == "file") testing::WriteFile(path, ToBytes("package"));
    if (kind == "folder") fs::create_directories(path);
    if (kind == "inside") {
      fs::create_directories(path.parent_path());
      testing::WriteFile(path, ToBytes("package"));
    }
    if (kind != "inside") files.push_back(path);
  }
  Fixture f;
  f.engine.answer = Written({"/knit/before.con"});
  f.Browse("/knit/before.001");
  f.Convert();
  const bool taken = f.model.Drop(files);
  f.Settle();
  EXPECT_EQ(taken, !GetParam().taken.empty());
  if (!GetParam().taken.empty()) {
    std::vector<fs::path> expected;
    for (const std::string& name : GetParam().taken) expected.push_back(dir.path() / PathFromUtf8(name));
    EXPECT_EQ(f.model.State().packages, expected);
    EXPECT_EQ(f.view.Last().statusLine, "等待转换");
  } else {
    EXPECT_EQ(f.model.State().Path(), fs::path("/knit/before.001"));
    EXPECT_EQ(f.view.Last().statusLine.rfind("转换完成", 0), 0u) << f.view.Last().statusLine;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, DropPackage,
    ::testing::Values(DropCase{"package", {"file:abc.001"}, {"abc.001"}},
                      DropCase{"upper_case_extension", {"file:ABC.001"}, {"ABC.001"}},
                      DropCase{"chinese_name", {"file:花样.001"}, {"花样.001"}},
                      DropCase{"other_file", {"file:abc.txt"}, {}},
                      DropCase{"empty_folder_named_like_a_package", {"folder:dir.001"}, {}},
                      DropCase{"missing_file", {"missing:gone.001"}, {}},
                      DropCase{"packages_among_others",
                               {"file:notes.txt", "folder:dir.001", "file:b.001", "file:c.001"},
                               {"b.001", "c.001"}},
                      // A folder stands for the packages directly in it, by name.
                      DropCase{"folder_of_packages",
                               {"folder:week", "inside:week/z.001", "inside:week/a.001", "inside:week/notes.txt",
                                "inside:week/sub/deep.001"},
                               {"week/a.001", "week/z.001"}},
                      DropCase{"nothing", {}, {}}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return info.param.name; });

TEST(FormModelTest, CommandLineFillsTheFormAndConvertsOnlyWhenAsked) {
  Fixture f;
  f.engine.answer = Written({"/knit/x.con"});
  const fs::path one[] = {"/knit/abc.001"};
  f.model.Open(one);
  f.Settle();
  EXPECT_EQ(f.view.Last().Path(), fs::absolute("/knit/abc.001"));
  // "Open with" may hand over a name relative to the folder the window started in.
  const fs::path relative[] = {"abc.001"};
  f.model.Open(relative);
  f.Settle();
  EXPECT_EQ(f.view.Last().Path(), fs::absolute("abc.001"));
  EXPECT_TRUE(f.engine.Conversions().empty()) << "one package waits for the convert button";
  const fs::path several[] = {"/knit/a.001", "/knit/b.001"};
  f.model.OpenCommandLine(several);
  f.Settle();
  EXPECT_EQ(f.view.Last().packages, (std::vector<fs::path>{fs::absolute("/knit/a.001"), fs::absolute("/knit/b.001")}));
  EXPECT_TRUE(f.engine.Conversions().empty()) << "several wait too: the options can still be changed";
  // A file manager's "convert" verb converts at once.
  const fs::path verb[] = {"/knit/a.001", "--convert", "/knit/b.001"};
  f.model.OpenCommandLine(verb);
  f.Settle();
  EXPECT_EQ(f.engine.Conversions().size(), 2u);
  ASSERT_EQ(f.view.batches.size(), 1u);
  EXPECT_EQ(f.view.batches[0].headline, "共 2 个包：2 个完成");
}

TEST(FormModelTest, OutputFolderIsChosenRestoredAndGivenToEveryConversion) {
  Fixture f;
  EXPECT_EQ(f.view.Last().outputText, "各包所在的文件夹");
  f.Browse(std::vector<fs::path>{"/knit/a.001", "/knit/b.001"});
  // Cancelled: nothing changes; the dialog starts where the packages are.
  f.model.ChooseOutputFolder();
  EXPECT_EQ(f.view.folderDialogs, (std::vector<fs::path>{"/knit"}));
  EXPECT_EQ(f.view.Last().outputFolder, fs::path());
  f.view.folderAnswers.push_back(fs::path("/stick/out"));
  f.model.ChooseOutputFolder();
  EXPECT_EQ(f.view.Last().outputFolder, fs::path("/stick/out"));
  EXPECT_EQ(f.view.Last().outputText, DisplayPath("/stick/out"));
  // The next dialog starts in the chosen folder.
  f.model.ChooseOutputFolder();
  EXPECT_EQ(f.view.folderDialogs.back(), fs::path("/stick/out"));
  EXPECT_EQ(f.view.Last().outputFolder, fs::path("/stick/out"));
  f.engine.answer = Written({"/stick/out/a.con"});
  f.view.openFolderAnswer = true;
  f.Convert();
  for (const RecordingEngine::Call& call : f.engine.Conversions()) EXPECT_EQ(call.outputFolder, fs::path("/stick/out"));
  ASSERT_EQ(f.view.batches.size(), 1u);
  EXPECT_EQ(f.view.batches[0].whereLine, "输出到：" + DisplayPath("/stick/out"));
  EXPECT_EQ(f.view.openedFolders, (std::vector<fs::path>{"/stick/out"}));
  // Back beside the packages; a restored folder comes back as it was kept.
  f.model.OutputBesidePackages();
  EXPECT_EQ(f.view.Last().outputFolder, fs::path());
  f.Convert();
  EXPECT_EQ(f.engine.Conversions().back().outputFolder, fs::path());
  EXPECT_EQ(f.view.batches.back().whereLine, "输出到：各包所在的文件夹");
  f.model.RestoreOutputFolder("/kept");
  EXPECT_EQ(f.view.Last().outputFolder, fs::path("/kept"));
}

TEST(FormModelTest, ClearingTheOutputBoxKeepsTheChosenFolderForTickingItAgain) {
  TempDir dir;
  const fs::path stick = dir / "stick";
  fs::create_directory(stick);
  Fixture f;
  // Ticked the first time: the dialog.
  f.view.folderAnswers.push_back(stick);
  f.model.OutputToChosenFolder();
  ASSERT_EQ(f.view.folderDialogs.size(), 1u);
  EXPECT_EQ(f.view.Last().outputFolder, stick);
  // Cleared, then ticked again: the same folder, no dialog.
  f.model.OutputBesidePackages();
  EXPECT_EQ(f.view.Last().outputFolder, fs::path());
  f.model.OutputToChosenFolder();
  EXPECT_EQ(f.view.folderDialogs.size(), 1u);
  EXPECT_EQ(f.view.Last().outputFolder, stick);
  // A folder gone since (a stick pulled out) is asked for again.
  f.model.OutputBesidePackages();
  fs::remove(stick);
  f.model.OutputToChosenFolder();
  EXPECT_EQ(f.view.folderDialogs.size(), 2u);
  EXPECT_EQ(f.view.Last().outputFolder, fs::path());
}

TEST(FormModelTest, OutputFolderCannotBeChangedWhileBusy) {
  Fixture f;
  Gate gate;
  f.engine.gate = &gate;
  f.Browse(std::vector<fs::path>{"/knit/a.001", "/knit/b.001"});
  f.model.Convert();
  ASSERT_TRUE(gate.WaitEntered());
  f.view.folderAnswers.push_back(fs::path("/elsewhere"));
  f.model.ChooseOutputFolder();
  EXPECT_TRUE(f.view.folderDialogs.empty());
  gate.Open();
  f.Settle();
  EXPECT_EQ(f.view.Last().outputFolder, fs::path());
}

using testing::Numbered;

// A technician's real batches: every package has its row, however many;
// the results view is shown once; a cancel half-way leaves the rest as not started.
class BigBatch : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BigBatch, EveryPackageHasItsRow) {
  Fixture f;
  const std::size_t count = GetParam();
  std::vector<fs::path> packages;
  for (std::size_t i = 0; i < count; ++i) packages.push_back(fs::path("/knit") / Numbered("p", i, ".001"));
  f.engine.answerFor = [](const fs::path& package) {
    fs::path con = package;
    return Written({con.replace_extension(".con")});
  };
  f.Browse(packages);
  f.Convert();
  if (count == 1) {
    EXPECT_TRUE(f.view.batches.empty()) << "one package keeps its box";
    ASSERT_EQ(f.view.messages.size(), 1u);
    EXPECT_EQ(f.view.messages[0].text, "转换完成");
    return;
  }
  ASSERT_EQ(f.view.batches.size(), 1u);
  const BatchResults& results = f.view.batches[0];
  EXPECT_EQ(results.headline, Numbered("共 ", count, " 个包：") + Numbered("", count, " 个完成"));
  ASSERT_EQ(results.rows.size(), count);
  EXPECT_EQ(results.rows.back(),
            (BatchRow{Numbered("p", count - 1, ".001"), "完成", Numbered("1 个文件：p", count - 1, ".con")}));
  EXPECT_EQ(results.folder, fs::path("/knit"));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BigBatch, ::testing::Values(1, 3, 60, 300, 2000));

TEST(FormModelTest, BatchCancelledHalfWayListsEveryPackage) {
  Fixture f;
  constexpr std::size_t kCount = 300;
  std::atomic<std::size_t> converted{0};
  Gate gate;
  std::vector<fs::path> packages;
  for (std::size_t i = 0; i < kCount; ++i) packages.push_back(fs::path("/knit") / Numbered("p", i, ".001"));
  f.engine.answerFor = [&](const fs::path& package) {
    if (++converted == kCount / 2) gate.Enter();
    return Written({package.parent_path() / "x.con"});
  };
  f.Browse(packages);
  f.model.Convert();
  ASSERT_TRUE(gate.WaitEntered());
  f.model.Cancel();
  gate.Open();
  f.Settle();
  ASSERT_EQ(f.view.batches.size(), 1u);
  const BatchResults& results = f.view.batches[0];
  ASSERT_EQ(results.rows.size(), kCount);
  EXPECT_EQ(results.headline, "共 300 个包：150 个完成，150 个未开始");
  EXPECT_EQ(results.rows[kCount / 2 - 1].result, "完成");
  EXPECT_EQ(results.rows[kCount / 2].result, "未开始");
}

// The real engine behind the model: a missing output folder is made; one
// that cannot be made (a file stands where it would be) fails every
// package with its reason and nothing is written anywhere.
TEST(FormModelTest, OutputFolderIsMadeOrEveryPackageFailsWritingNothing) {
  TempDir dir;
  const Bytes settings = ToBytes("settings pass through");
  const fs::path packages[] = {dir.path() / "a.001", dir.path() / "b.001"};
  for (const fs::path& package : packages) testing::WriteFile(package, testing::BuildPackage({{"abc.SET", settings}}));
  {
    RecordingView view;
    FormModel model(view);
    const fs::path out = dir.path() / fs::path(u8"新 U 盘") / "输出";
    view.folderAnswers.push_back(out);
    model.ChooseOutputFolder();
    model.Open(packages);
    model.Convert();
    ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
    ASSERT_EQ(view.batches.size(), 1u);
    EXPECT_EQ(view.batches[0].headline, "共 2 个包：2 个完成");
    EXPECT_EQ(testing::ReadFile(out / "a.set"), settings);
    EXPECT_EQ(testing::ReadFile(out / "b.set"), settings);
    EXPECT_EQ(view.batches[0].folder, out);
    EXPECT_FALSE(fs::exists(dir.path() / "a.set")) << "nothing beside the package";
  }
  testing::WriteFile(dir.path() / "stick", ToBytes("a file, not a folder"));
  const fs::path blocked = dir.path() / "stick" / "out";
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
    RecordingView view;
    FormModel model(view);
    view.folderAnswers.push_back(blocked);
    model.ChooseOutputFolder();
    model.Open(std::span(packages, count));
    model.Convert();
    ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
    if (count == 1) {
      ASSERT_EQ(view.messages.size(), 1u);
      EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
      EXPECT_NE(view.messages[0].text.find(DisplayPath(blocked)), std::string::npos) << view.messages[0].text;
    } else {
      ASSERT_EQ(view.batches.size(), 1u);
      EXPECT_EQ(view.batches[0].headline, "共 2 个包：0 个完成，2 个失败");
      EXPECT_EQ(view.batches[0].rows[1].result, "失败");
      EXPECT_NE(view.batches[0].rows[1].detail.find(DisplayPath(blocked)), std::string::npos)
          << view.batches[0].rows[1].detail;
      EXPECT_EQ(view.batches[0].icon, MessageIcon::Error);
    }
  }
  EXPECT_FALSE(fs::exists(dir.path() / "a.set"));
  EXPECT_FALSE(fs::exists(dir.path() / "b.set"));
  EXPECT_EQ(testing::ReadFile(dir.path() / "stick"), ToBytes("a file, not a folder"));
}

#ifndef _WIN32
// Fault: an output folder that could not be looked at (a loop of links, a
// name too long) threw from the folder's making, and one that failed half-way
// left the parents it had made.
TEST(FormModelTest, OutputFolderThatCannotBeLookedAtFailsEveryPackageAndLeavesNoFolder) {
  TempDir dir;
  const fs::path package = dir.path() / "a.001";
  testing::WriteFile(package, testing::BuildPackage({{"abc.SET", ToBytes("s")}}));
  fs::create_symlink("loop-b", dir.path() / "loop-a");
  fs::create_symlink("loop-a", dir.path() / "loop-b");
  for (const fs::path& folder : {dir.path() / "loop-a" / "out", dir.path() / "new" / "deeper" / std::string(300, 'n')}) {
    RecordingView view;
    FormModel model(view);
    view.folderAnswers.push_back(folder);
    model.ChooseOutputFolder();
    model.Open(std::span(&package, 1));
    model.Convert();
    ASSERT_TRUE(view.RunUntil([&] { return !model.Working(); }));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
    EXPECT_NE(view.messages[0].text.find(DisplayPath(folder)), std::string::npos) << view.messages[0].text;
    EXPECT_FALSE(fs::exists(dir.path() / "new")) << "a folder made on the way was left";
  }
}
#endif

struct CaptionCase {
  Language language;
  std::string buildDate;
  std::string caption;
};

class CaptionFromBuildDate : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionFromBuildDate, OneSpaceApart) { EXPECT_EQ(WindowCaption(GetParam().language, GetParam().buildDate), GetParam().caption); }

INSTANTIATE_TEST_SUITE_P(
    Dates, CaptionFromBuildDate,
    ::testing::Values(CaptionCase{Language::Chinese, "Oct 19 2018", "Vexora解码 V.Oct 19 2018 - 1"},
                      // __DATE__ pads a one-digit day with a space; the caption keeps one space.
                      CaptionCase{Language::Chinese, "Oct  9 2018", "Vexora解码 V.Oct 9 2018 - 1"},
                      // The English window names the program in its own letters, same date.
                      CaptionCase{Language::English, "Oct  9 2018", "changetocon V.Oct 9 2018 - 1"}));

}  // namespace
}  // namespace changetocon::form

namespace changetocon::form {
namespace {

// A batch of 300 whose packages take 10 ms each on the model's clock:
// packages 40, 150 and 299 fail, every seventh has a warning.
struct LiveBatch : Fixture {
  static constexpr std::size_t kCount = 300;
  std::vector<fs::path> packages;

  LiveBatch() {
    for (std::size_t i = 0; i < kCount; ++i) packages.push_back(fs::path("/knit") / Numbered("p", i, ".001"));
    engine.answerFor = [this](const fs::path& package) {
      engine.clockMs += 10;
      const std::string name = PathToUtf8(package.stem());
      const std::size_t i = std::stoul(name.substr(1));
      if (i == 40 || i == 150 || i == 299) return Failed(ErrorKind::NotGzip, PathToUtf8(package));
      Report report = Written({package.parent_path() / (name + ".con")});
      if (i % 7 == 3) report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .member = "x.SET"});
      return report;
    };
  }
};

// The list fills in while the batch runs, a few rows at a time, never more
// often than every 100 ms and never a whole list per package; the
// failures come first however late they ended.
TEST(FormModelTest, BatchRowsFillInWhileItRunsAtMostEveryHundredMilliseconds) {
  LiveBatch f;
  f.Browse(f.packages);
  f.Convert();
  std::vector<std::size_t> counts;  // the rows known at each state shown while busy, as they grew
  const BatchList* list = nullptr;
  for (const FormState& state : f.view.shown) {
    if (!state.busy || !state.batch) continue;
    if (list == nullptr) list = state.batch.get();
    EXPECT_EQ(state.batch.get(), list) << "one list for the whole batch";
    if (counts.empty() || counts.back() != state.batchRows) counts.push_back(state.batchRows);
  }
  ASSERT_NE(list, nullptr) << "the list was shown while the batch ran";
  ASSERT_GE(counts.size(), 3u) << "rows came in before the end";
  EXPECT_LE(counts.size(), 1 + f.kCount * 10 / 100 + 1) << "at most one update per 100 ms of the batch";
  for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], counts[i - 1]);
  EXPECT_LT(counts.back(), f.kCount + 1);
  // Each update is a whole 100 ms worth: ten packages of 10 ms, never one.
  for (std::size_t i = 2; i + 1 < counts.size(); ++i) EXPECT_GE(counts[i] - counts[i - 1], 10u) << i;

  const FormState& last = f.view.Last();
  ASSERT_TRUE(last.batch) << "the list stays after the batch";
  EXPECT_EQ(last.batchRows, f.kCount);
  EXPECT_EQ(last.batchLine, "已处理 300/300 个包：失败 3 个，有警告 42 个");
  EXPECT_EQ(std::count(last.batchTip.begin(), last.batchTip.end(), '\n'), 2) << last.batchTip;
  EXPECT_EQ(last.batchTip.rfind("p40.001：", 0), 0u) << last.batchTip;
  const std::vector<std::size_t> order = last.batch->ShownOrder(false);
  ASSERT_EQ(order.size(), f.kCount);
  EXPECT_EQ(last.batch->Rows()[order[0]].row.package, "p40.001");
  EXPECT_EQ(last.batch->Rows()[order[1]].row.package, "p150.001");
  EXPECT_EQ(last.batch->Rows()[order[2]].row.package, "p299.001") << "the last package's failure is at the top";
  EXPECT_EQ(last.batch->Rows()[order[3]].row.package, "p3.001");
  EXPECT_EQ(last.batch->Rows()[order[3]].kind, RowKind::Warned);
}

// The results box holds the same list in the same order: copied and saved
// whole, whatever the filter shows.
TEST(FormModelTest, TheResultsHoldTheListAsShownAndTheFilterHidesNothingFromTheCopy) {
  LiveBatch f;
  f.Browse(f.packages);
  f.model.SetFailuresOnly(true);
  EXPECT_TRUE(f.view.Last().failuresOnly);
  f.Convert();
  ASSERT_EQ(f.view.batches.size(), 1u);
  const BatchResults& results = f.view.batches[0];
  EXPECT_TRUE(results.failuresOnly) << "the box opens with the window's filter";
  ASSERT_EQ(results.rows.size(), f.kCount);
  const std::vector<std::size_t> order = f.view.Last().batch->ShownOrder(false);
  for (std::size_t i = 0; i < f.kCount; ++i) {
    ASSERT_EQ(results.rows[i], f.view.Last().batch->Rows()[order[i]].row) << i;
    ASSERT_EQ(results.details[i], f.view.Last().batch->Rows()[order[i]].details) << i;
  }
  const std::string text = BatchResultsText(results);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4 + 300);
  EXPECT_LT(text.find("p299.001\t失败"), text.find("p3.001\t有警告"));
  EXPECT_LT(text.find("p3.001\t有警告"), text.find("p0.001\t完成"));
  f.model.SetFailuresOnly(false);
  EXPECT_FALSE(f.view.Last().failuresOnly);
}

// Quick packages before a long one: their rows came in only once the long
// one ended. They go out while it is read, on its progress.
TEST(FormModelTest, RowsOfQuickPackagesShowWhileALongOneIsRead) {
  Fixture f;
  Gate gate;
  f.engine.progress = {{50, 100}};
  f.engine.progressTick = 60ms;
  f.engine.answerFor = [&gate](const fs::path& package) {
    if (package.filename() == "long.001") gate.Enter();
    return Written({package.parent_path() / "x.con"});
  };
  f.Browse(std::vector<fs::path>{"/knit/quick.001", "/knit/long.001"});
  f.model.Convert();
  ASSERT_TRUE(gate.WaitEntered());
  f.view.RunPosted();
  EXPECT_TRUE(f.view.Last().busy);
  EXPECT_EQ(f.view.Last().batchRows, 1u) << "the quick package's row, while the long one runs";
  gate.Open();
  f.Settle();
  EXPECT_EQ(f.view.Last().batchRows, 2u);
}

// A cancelled batch's list ends with the packages it never started.
TEST(FormModelTest, ACancelledBatchsListShowsThePackagesNotStarted) {
  Fixture f;
  Gate gate;
  f.engine.gate = &gate;
  f.Browse({"/knit/a.001", "/knit/b.001", "/knit/c.001"});
  f.model.Convert();
  ASSERT_TRUE(gate.WaitEntered());
  f.model.Cancel();
  gate.Open();
  f.Settle();
  const FormState& last = f.view.Last();
  ASSERT_TRUE(last.batch);
  ASSERT_EQ(last.batchRows, 3u);
  EXPECT_EQ(last.batch->Rows()[0].kind, RowKind::Cancelled);
  EXPECT_EQ(last.batch->Rows()[1].kind, RowKind::NotStarted);
  EXPECT_EQ(last.batch->Rows()[2].kind, RowKind::NotStarted);
}

// The list belongs to the batch it ran: a new choice or other options show the plan again.
TEST(FormModelTest, TheBatchListGivesWayToThePlanWhenTheChoiceChanges) {
  Fixture f;
  f.engine.answer = Written({"/knit/x.con"});
  f.Browse(std::vector<fs::path>{"/knit/a.001", "/knit/b.001"});
  f.Convert();
  ASSERT_TRUE(f.view.Last().batch);
  f.model.SetConvertSpeed(false);
  EXPECT_FALSE(f.view.Last().batch);
  f.Convert();
  ASSERT_TRUE(f.view.Last().batch);
  f.Browse(std::vector<fs::path>{"/knit/c.001", "/knit/d.001"});
  EXPECT_FALSE(f.view.Last().batch);
  EXPECT_TRUE(f.view.Last().batchLine.empty());
  f.Browse("/knit/one.001");
  f.Convert();
  EXPECT_FALSE(f.view.Last().batch) << "one package has its box, not a list";
}

}  // namespace
}  // namespace changetocon::form
