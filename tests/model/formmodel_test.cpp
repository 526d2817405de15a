// The form model driven as a window would drive it: a recording view stands
// in for the controls, the dialog and the message box, and a recording
// engine (or the real one) stands behind the commands.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "app/model/FormModel.h"
#include "app/model/WindowCaption.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon::form {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

// Defaulted equality lets a test compare the whole list of boxes with one expected vector, which
// pins their number, order, captions and texts together.
struct Message {
  std::string caption;
  std::string text;
  bool operator==(const Message&) const = default;
};

// Records what the model asks of a window; answers the dialog from a queue.
class RecordingView : public FormView {
 public:
  // Every state handed over is kept, not just the latest, so a test can compare shown.size()
  // before and after a command to prove that the command redrew nothing.
  std::vector<FormState> shown;
  std::deque<std::optional<fs::path>> answers;
  int dialogs = 0;
  std::vector<Message> messages;
  // What the window showed when each message box came up.
  std::vector<FormState> shownAtMessage;

  void Show(const FormState& state) override { shown.push_back(state); }
  // The dialog is counted before the queue is looked at, so a command that was refused (no dialog)
  // can be told from one that was cancelled (a dialog without a path). An empty queue answers like
  // a queued nullopt: the user cancelled.
  std::optional<fs::path> AskPackage() override {
    ++dialogs;
    if (answers.empty()) return std::nullopt;
    std::optional<fs::path> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowMessage(std::string_view caption, std::string_view text) override {
    messages.push_back({std::string(caption), std::string(text)});
    // back() needs at least one earlier Show. That holds because the model shows its start state
    // while it is being constructed, before a command can raise a box.
    shownAtMessage.push_back(shown.back());
  }
  const FormState& Last() const { return shown.back(); }
};

// Records the engine calls and answers them with a given report.
struct RecordingEngine {
  struct Call {
    fs::path package;
    // The mark has to lie outside the real flag values: 0 is a genuine conversion with both boxes
    // cleared.
    int flags = -1;  // -1: an unpack
  };
  std::vector<Call> calls;
  Report answer;
  // Left empty by default, in which case the engine answers at once. A test sets it to act while
  // the model is still waiting for its command to finish.
  std::function<void()> during;  // runs inside the call, as the engine's time would

  // Both functions capture this, so the recorder must stay at its address for as long as a model
  // holds the returned engine. Changes made later to answer or during still take effect, because
  // they are read at call time.
  FormEngine Engine() {
    return FormEngine{
        .convert =
            [this](const fs::path& package, int flags) {
              // The call is recorded before during runs, so a nested call would be listed after
              // the one it interrupted, and calls.size() counts both.
              calls.push_back({package, flags});
              if (during) during();
              return answer;
            },
        .unpack =
            [this](const fs::path& package) {
              calls.push_back({package, -1});
              if (during) during();
              return answer;
            },
    };
  }
};

// A failed report needs both parts: the code marks the failure, and the single error gives the
// message box its reason.
Report Failed(ErrorKind kind, const std::string& file) {
  Report report;
  report.code = ResultCode::Failed;
  report.errors.push_back(
      Problem{.kind = kind, .file = file, .member = {}, .offset = 0, .osReason = {}, .detail = {}});
  return report;
}

// The order of the members matters. They are initialised as declared, and the model's constructor
// already shows its state on the view and receives the engine's functions, so view and engine must
// come first. They also outlive the model on destruction.
struct Fixture {
  RecordingView view;
  RecordingEngine engine;
  FormModel model{view, engine.Engine()};

  // The answer is queued just before the dialog that takes it. If the model refused to browse, the
  // answer would stay in the queue and go to the next dialog instead.
  void Browse(const fs::path& path) {
    view.answers.push_back(path);
    model.Browse();
  }
};

TEST(FormModelTest, StartStateIsShownAtOnce) {
  Fixture f;
  ASSERT_EQ(f.view.shown.size(), 1u);
  EXPECT_EQ(f.view.Last(), (FormState{.path = {}, .convertStitch = true, .convertSpeed = true, .busy = false,
                                      .status = "等待转换"}));
  EXPECT_EQ(f.model.Flags(), OUT_STITCH | OUT_SPEED);
  EXPECT_EQ(f.view.dialogs, 0);
}

TEST(FormModelTest, BrowseFillsPathAndResetsStatus) {
  Fixture f;
  f.Browse("/knit/abc.001");
  f.model.Convert();
  // Asserted first so that the later check means something: the status must have left its start
  // text before the second browse can be seen to bring it back.
  ASSERT_EQ(f.view.Last().status, "转换完成");
  f.Browse("/knit/second.001");
  EXPECT_EQ(f.view.Last().path, fs::path("/knit/second.001"));
  EXPECT_EQ(f.view.Last().status, "等待转换");
}

TEST(FormModelTest, BrowseCancelChangesNothing) {
  Fixture f;
  f.Browse("/knit/abc.001");
  // Counted after the first browse, so the cancelled one must add no Show at all, not even one
  // that repeats the same state. The dialog count of 2 proves that it did get as far as asking.
  const std::size_t shows = f.view.shown.size();
  f.view.answers.push_back(std::nullopt);
  f.model.Browse();
  EXPECT_EQ(f.view.dialogs, 2);
  EXPECT_EQ(f.view.shown.size(), shows);
  EXPECT_EQ(f.model.State().path, fs::path("/knit/abc.001"));
}

TEST(FormModelTest, Button2RunsDialogAndKeepsNothing) {
  Fixture f;
  f.view.answers.push_back(fs::path("/knit/abc.001"));
  f.model.BrowseAndForget();
  EXPECT_EQ(f.view.dialogs, 1);
  // The one state shown is the constructor's. The chosen path is dropped without a redraw.
  EXPECT_EQ(f.view.shown.size(), 1u);
  EXPECT_TRUE(f.model.State().path.empty());
  EXPECT_TRUE(f.engine.calls.empty());
}

// No path is no error to the user: the engine is not called, no box comes up and the window is not
// redrawn.
TEST(FormModelTest, ConvertWithEmptyPathDoesNothing) {
  Fixture f;
  f.model.Convert();
  EXPECT_TRUE(f.engine.calls.empty());
  EXPECT_TRUE(f.view.messages.empty());
  EXPECT_EQ(f.view.shown.size(), 1u);
}

struct FlagsCase {
  bool stitch;
  bool speed;
  int flags;
};

class ConvertFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ConvertFlags, FollowCheckBoxes) {
  Fixture f;
  f.Browse("/knit/abc.001");
  // Both boxes start ticked, so passing false is the real change. The shown state is checked
  // before converting, because the window must follow the box at once and not only when the
  // command runs.
  f.model.SetConvertStitch(GetParam().stitch);
  f.model.SetConvertSpeed(GetParam().speed);
  EXPECT_EQ(f.view.Last().convertStitch, GetParam().stitch);
  EXPECT_EQ(f.view.Last().convertSpeed, GetParam().speed);
  f.model.Convert();
  ASSERT_EQ(f.engine.calls.size(), 1u);
  EXPECT_EQ(f.engine.calls[0].package, fs::path("/knit/abc.001"));
  EXPECT_EQ(f.engine.calls[0].flags, GetParam().flags);
}

// All four combinations, each flag standing for its own box. With both cleared the engine is still
// called, with flags 0; the model does not treat that as nothing to do.
INSTANTIATE_TEST_SUITE_P(Boxes, ConvertFlags,
                         ::testing::Values(FlagsCase{false, false, 0}, FlagsCase{true, false, OUT_STITCH},
                                           FlagsCase{false, true, OUT_SPEED},
                                           FlagsCase{true, true, OUT_STITCH | OUT_SPEED}));

TEST(FormModelTest, SuccessShowsDoneStatusThenHintBox) {
  Fixture f;
  f.Browse("/knit/abc.001");
  f.model.Convert();
  // The engine answers with a default Report, which counts as a success without warnings, so the
  // box holds the done text alone.
  ASSERT_EQ(f.view.messages, (std::vector<Message>{{"HInt", "转换完成"}}));
  // The label says so before the box comes up, and the window is idle again.
  EXPECT_EQ(f.view.shownAtMessage[0].status, "转换完成");
  EXPECT_FALSE(f.view.shownAtMessage[0].busy);
}

TEST(FormModelTest, SuccessBoxListsWarnings) {
  Fixture f;
  f.engine.answer.warnings.push_back(
      Warning{.kind = WarningKind::DuplicateMember, .file = "/knit/abc.001", .member = "abc.SET", .row = {},
              .detail = {}});
  f.Browse("/knit/abc.001");
  f.model.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  // The done text comes first, then a blank line, the heading and one line for the warning. The
  // warning carries the full path /knit/abc.001, but its line names only abc.001.
  EXPECT_EQ(f.view.messages[0].text, "转换完成\n\n警告：\nabc.001：成员 abc.SET 重复，已忽略");
}

TEST(FormModelTest, FailureShowsWhyAndLeavesStatus) {
  Fixture f;
  f.engine.answer = Failed(ErrorKind::NotGzip, "/knit/abc.001");
  f.Browse("/knit/abc.001");
  f.model.Convert();
  ASSERT_EQ(f.view.messages.size(), 1u);
  EXPECT_EQ(f.view.messages[0].caption, "HInt");
  // rfind with start 0 can match only at position 0, so a result of 0 means the text begins with
  // this prefix. The wording after it is tested with the messages.
  EXPECT_EQ(f.view.messages[0].text.rfind("转换失败。\n", 0), 0u) << f.view.messages[0].text;
  EXPECT_NE(f.view.messages[0].text.find("abc.001"), std::string::npos);
  // The label keeps what the browse left there: a failure neither claims completion nor leaves the
  // window busy.
  EXPECT_EQ(f.view.Last().status, "等待转换");
  EXPECT_FALSE(f.view.Last().busy);
}

TEST(FormModelTest, BusyWhileEngineRunsAndCommandsRefused) {
  Fixture f;
  f.Browse("/knit/abc.001");
  // Runs on the same call stack as the outer Convert, between the model turning busy and the
  // engine returning its report.
  f.engine.during = [&f] {
    EXPECT_TRUE(f.view.Last().busy);
    // A second press, a browse or a drop while the first conversion runs is refused.
    f.view.answers.push_back(fs::path("/knit/other.001"));
    // Were this press accepted, it would enter the engine and so this function again, without end.
    f.model.Convert();
    f.model.Browse();
    f.model.Unpack();
    const fs::path dropped[] = {"/knit/dropped.001"};
    EXPECT_FALSE(f.model.Drop(dropped));
  };
  f.model.Convert();
  EXPECT_EQ(f.engine.calls.size(), 1u);
  // The one dialog is the first browse's. Browse and Unpack would each have opened another and
  // taken the queued other.001, so this count shows that both were refused before asking.
  EXPECT_EQ(f.view.dialogs, 1);
  EXPECT_EQ(f.model.State().path, fs::path("/knit/abc.001"));
  EXPECT_FALSE(f.model.State().busy);
  EXPECT_EQ(f.view.messages.size(), 1u);
}

TEST(FormModelTest, UnpackCancelCallsNothing) {
  Fixture f;
  // Unpack asks for a package of its own instead of using the model's path. The empty queue
  // cancels that dialog, so the engine must not be reached.
  f.model.Unpack();
  EXPECT_EQ(f.view.dialogs, 1);
  EXPECT_TRUE(f.engine.calls.empty());
  EXPECT_TRUE(f.view.messages.empty());
}

TEST(FormModelTest, UnpackSuccessIsSilentAndKeepsPath) {
  Fixture f;
  f.view.answers.push_back(fs::path("/knit/abc.001"));
  f.model.Unpack();
  ASSERT_EQ(f.engine.calls.size(), 1u);
  EXPECT_EQ(f.engine.calls[0].package, fs::path("/knit/abc.001"));
  EXPECT_EQ(f.engine.calls[0].flags, -1);
  EXPECT_TRUE(f.view.messages.empty());
  EXPECT_TRUE(f.model.State().path.empty()) << "unpacking does not choose the package for conversion";
}

TEST(FormModelTest, UnpackFailureShowsWhy) {
  Fixture f;
  f.engine.answer = Failed(ErrorKind::CannotOpenPackage, "/knit/abc.001");
  f.view.answers.push_back(fs::path("/knit/abc.001"));
  f.model.Unpack();
  ASSERT_EQ(f.view.messages.size(), 1u);
  EXPECT_EQ(f.view.messages[0].caption, "HInt");
  // The prefix stops before the path, whose separators depend on the platform.
  EXPECT_EQ(f.view.messages[0].text.rfind("解包失败。\n无法打开文件 ", 0), 0u) << f.view.messages[0].text;
}

struct DropCase {
  std::string name;
  std::vector<std::string> items;  // "file:NAME", "folder:NAME" or "missing:NAME"
  // Empty when nothing in the drop is acceptable; Drop must then return false and leave the model
  // as it was.
  std::optional<std::string> taken;
};

class DropPackage : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropPackage, TakesFirstPackageFile) {
  TempDir dir;
  std::vector<fs::path> files;
  for (const std::string& item : GetParam().items) {
    // Splits at the first colon: "folder:dir.001" gives the kind "folder" and the name "dir.001".
    // A "missing" item creates nothing on disk, but its path is still handed to Drop.
    const std::string kind = item.substr(0, item.find(':'));
    // The names are UTF-8 bytes. Building a path straight from a char string would read them in
    // the narrow code page on Windows and spoil the Chinese one.
    const fs::path path = dir.path() / PathFromUtf8(item.substr(item.find(':') + 1));
    if (kind == "file") testing::WriteFile(path, ToBytes("package"));
    if (kind == "folder") fs::create_directory(path);
    files.push_back(path);
  }
  Fixture f;
  f.Browse("/knit/before.001");
  // Converting first moves the status to the done text, so the two outcomes differ: an accepted
  // drop replaces the path and resets the status, a refused one leaves both alone.
  f.model.Convert();
  const bool taken = f.model.Drop(files);
  EXPECT_EQ(taken, GetParam().taken.has_value());
  if (GetParam().taken) {
    EXPECT_EQ(f.model.State().path, dir.path() / PathFromUtf8(*GetParam().taken));
    EXPECT_EQ(f.view.Last().status, "等待转换");
  } else {
    EXPECT_EQ(f.model.State().path, fs::path("/knit/before.001"));
    EXPECT_EQ(f.view.Last().status, "转换完成");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Items, DropPackage,
    ::testing::Values(DropCase{"package", {"file:abc.001"}, "abc.001"},
                      DropCase{"upper_case_extension", {"file:ABC.001"}, "ABC.001"},
                      DropCase{"chinese_name", {"file:花样.001"}, "花样.001"},
                      DropCase{"other_file", {"file:abc.txt"}, std::nullopt},
                      DropCase{"folder_named_like_a_package", {"folder:dir.001"}, std::nullopt},
                      DropCase{"missing_file", {"missing:gone.001"}, std::nullopt},
                      DropCase{"first_package_among_others",
                               {"file:notes.txt", "folder:dir.001", "file:b.001", "file:c.001"},
                               "b.001"},
                      DropCase{"nothing", {}, std::nullopt}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return info.param.name; });

// The real engine behind the model: a package in a folder whose name fits
// no single narrow code page converts beside itself.
TEST(FormModelTest, ConvertsPackageInChineseFolderWithEngine) {
  TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"针织 Ωмя");
  fs::create_directory(folder);
  const Bytes settings = ToBytes("settings pass through");
  testing::WriteFile(folder / fs::path(u8"花型Ω.001"), testing::BuildPackage({{"abc.SET", settings}}));
  RecordingView view;
  // Constructed without an engine argument, the model runs the real conversion, so this test works
  // on actual files.
  FormModel model(view);
  view.answers.push_back(folder / fs::path(u8"花型Ω.001"));
  model.Browse();
  model.Convert();
  ASSERT_EQ(view.messages, (std::vector<Message>{{"HInt", "转换完成"}}));
  // The output takes the package's name, not the member's: abc.SET inside 花型Ω.001 comes out as
  // 花型Ω.set, with its bytes unchanged.
  EXPECT_EQ(testing::ReadFile(folder / fs::path(u8"花型Ω.set")), settings);
}

TEST(FormModelTest, EngineFailureNamesFile) {
  TempDir dir;
  RecordingView view;
  FormModel model(view);
  view.answers.push_back(dir.path() / fs::path(u8"缺少.001"));
  // The path is chosen although no such file was written: browsing accepts what the dialog
  // returns, and the failure appears only when the engine tries to open it.
  model.Browse();
  model.Convert();
  ASSERT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.messages[0].text.rfind("转换失败。\n无法打开文件 ", 0), 0u) << view.messages[0].text;
  EXPECT_NE(view.messages[0].text.find("缺少.001"), std::string::npos) << view.messages[0].text;
}

struct CaptionCase {
  std::string buildDate;
  std::string caption;
};

class CaptionFromBuildDate : public ::testing::TestWithParam<CaptionCase> {};

// The date is passed in, so one-digit and two-digit days are both tested whatever day the build
// runs on.
TEST_P(CaptionFromBuildDate, OneSpaceApart) { EXPECT_EQ(WindowCaption(GetParam().buildDate), GetParam().caption); }

INSTANTIATE_TEST_SUITE_P(
    Dates, CaptionFromBuildDate,
    ::testing::Values(CaptionCase{"Oct 19 2018", "Vexora解码 V.Oct 19 2018 - 1"},
                      // __DATE__ pads a one-digit day with a space; the caption keeps one space.
                      CaptionCase{"Oct  9 2018", "Vexora解码 V.Oct 9 2018 - 1"}));

}  // namespace
}  // namespace changetocon::form
