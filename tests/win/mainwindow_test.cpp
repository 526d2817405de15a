// The native window driven as a user would: its layout, fonts and tab
// order, and the browse and convert commands pressed with BM_CLICK,
// through stand-ins for the dialog and the message box, with packages in
// folders with Chinese names. What the commands make of a package (the
// bytes written, the words of a box) is the form model's, tested there
// with the engine, under Wine too; here, that the controls reach the model
// and the window shows what it says.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "app/form/FormLayout.h"
#include "app/form/WindowCaption.h"
#include "app/win/MainWindow.h"
#include "app/win/Text.h"
#include "tests/win/MessagePump.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/ParameterPackage.h"

namespace changetocon::win {
namespace {

namespace fs = std::filesystem;
using testing::ChineseFolder;
using testing::NamesIn;
using testing::TempDir;
using testing::ToBytes;
using testing::ParameterPackage;

const std::wstring kWaiting = L"等待转换";
const std::wstring kDone = L"转换完成";
// The length is given because the text holds NULs: 3 for "001", 1, 5 for "*.001", 1, which makes
// 10. Built from the bare pointer, the string would end at the first NUL and hold only "001".
const std::wstring kFilter(L"001\0*.001\0", 10);

// What the window passed to one file dialog. Services() fills it by position, so the order of the
// members matters.
struct Asked {
  std::wstring filter;
  std::wstring startFolder;
  bool several;
};

// Answers the file dialog from a queue, records every message box and
// what was opened, and keeps the remembered folder in memory.
struct FakeUser {
  std::deque<std::vector<std::wstring>> answers;
  std::vector<Asked> asked;
  std::vector<MessageBoxText> messages;
  std::vector<form::BatchResults> batches;
  bool choosesFolder = false;
  std::vector<std::wstring> openedFolders;
  std::wstring storedFolder;
  std::vector<std::wstring> writtenFolders;
  std::optional<form::FolderNotOpened> openFolderFailure;  // what Explorer answers
  std::optional<std::uint64_t> limitAnswer;  // the settings menu's choice; nothing: dismissed
  std::vector<std::uint64_t> limitMenus;     // the limit ticked in each menu shown
  std::wstring storedImageLimit;
  std::vector<std::pair<form::TaskbarProgress, int>> taskbar;  // each change the button was shown

  FormServices Services() {
    FormServices services;
    services.askOpenFileNames = [this](HWND, const std::wstring& filter, const std::wstring& startFolder,
                                       bool several) {
      asked.push_back({filter, startFolder, several});
      if (answers.empty()) return std::vector<std::wstring>();
      std::vector<std::wstring> answer = answers.front();
      answers.pop_front();
      return answer;
    };
    services.showMessage = [this](HWND, const MessageBoxText& box) {
      messages.push_back(box);
      return choosesFolder;
    };
    services.showBatchResults = [this](HWND, const form::BatchResults& results) {
      batches.push_back(results);
      return choosesFolder;
    };
    services.openFolder = [this](HWND, const std::wstring& folder) {
      openedFolders.push_back(folder);
      return openFolderFailure;
    };
    services.askImageLimit = [this](HWND, POINT, std::uint64_t current, form::Language) {
      limitMenus.push_back(current);
      return limitAnswer;
    };
    services.readImageLimit = [this] { return storedImageLimit; };
    services.writeImageLimit = [this](const std::wstring& bytes) { storedImageLimit = bytes; };
    services.showTaskbarProgress = [this](HWND, form::TaskbarProgress progress, int percent) {
      if (taskbar.empty() || taskbar.back() != std::pair(progress, percent)) taskbar.emplace_back(progress, percent);
    };
    services.readLastFolder = [this] { return storedFolder; };
    services.writeLastFolder = [this](const std::wstring& folder) { writtenFolders.push_back(folder); };
    return services;
  }
};

// A shown window with a fake user.
struct Fixture {
  // Declared before the window because the window is built from user.Services(). Members are
  // destroyed in reverse order, so the window goes first, while its callbacks still have a user to
  // reach.
  FakeUser user;
  MainWindow form;
  // A test that passes its own engine must declare the object behind it before the Fixture, as the
  // engine's functions keep a pointer to that object.
  explicit Fixture(form::FormEngine engine = form::DefaultFormEngine()) : form(user.Services(), std::move(engine)) {
    form.ShowCentred();
  }

  // Waits until the engine work in hand, and what it posted back, is done.
  void Settle() { ASSERT_TRUE(PumpUntil([this] { return !form.Working(); })) << "the work never ended"; }
  // Queues the answer, clicks, then waits, since choosing a package starts engine work such as
  // reading its facts. The ASSERT in Settle leaves only Settle; after a timeout the calling test
  // still runs on.
  void Browse(const std::vector<fs::path>& paths) {
    std::vector<std::wstring> answer;
    for (const fs::path& path : paths) answer.push_back(path.wstring());
    user.answers.push_back(answer);
    form.browseButton.Click();
    Settle();
  }
  void Browse(const fs::path& path) { Browse(std::vector<fs::path>{path}); }
  // With no package chosen the click opens the file dialog instead, so a test that expects a
  // conversion must browse, drop or open one first.
  void Convert() {
    form.convertButton.Click();
    Settle();
  }
};

// The path the path box stands for: its text, or the whole path in its
// tooltip when the box shows it elided.
std::wstring PathShown(const MainWindow& form) {
  // Zeroed, so a tooltip that has no text leaves an empty string and the box's own text is used
  // below.
  wchar_t tip[4096] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = form.Handle();
  // The tooltip control finds a tool by the pair hwnd and uId; here uId is the handle of the path
  // box and hwnd its parent form.
  tool.uId = reinterpret_cast<UINT_PTR>(form.pathBox.Handle());
  tool.lpszText = tip;
  form.pathTip.Send(TTM_GETTEXTW, std::size(tip), reinterpret_cast<LPARAM>(&tool));
  return tip[0] != L'\0' ? std::wstring(tip) : form.pathBox.Text();
}

RECT ClientRectOf(const Window& control, HWND parent) {
  RECT rect{};
  GetWindowRect(control.Handle(), &rect);
  // GetWindowRect answers in screen coordinates. A null source window means the screen, and the
  // RECT is converted as two points, its top left and bottom right corners.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LOGFONTW FontOf(const Window& window) {
  LOGFONTW font{};
  // A control that was never given a font answers WM_GETFONT with null. GetObjectW then fills
  // nothing, the face name stays empty, and the comparison with Tahoma fails as it should.
  GetObjectW(reinterpret_cast<HFONT>(window.Send(WM_GETFONT)), sizeof font, &font);
  return font;
}

const Window& Named(const MainWindow& form, std::string_view name) {
  const std::pair<std::string_view, const Window*> components[] = {
      {"pathLabel", &form.pathLabel},
      {"convertButton", &form.convertButton},
      {"pathBox", &form.pathBox},
      {"browseButton", &form.browseButton},
      {"tablesGroup", &form.tablesGroup},
      {"stitchBox", &form.stitchBox},
      {"speedBox", &form.speedBox},
      {"factsLabel", &form.factsLabel},
      {"planLabel", &form.planLabel},
      {"workPane", &form.workPane},
      {"progressBar", &form.progressBar},
      {"cancelButton", &form.cancelButton},
      {"outputToggle", &form.outputToggle},
      {"outputBox", &form.outputBox},
      {"outputButton", &form.outputButton},
      {"statusLabel", &form.statusLabel},
  };
  for (const auto& [componentName, component] : components) {
    if (componentName == name) return *component;
  }
  static const Window none;
  return none;
}

struct ControlCase {
  const char* name;
  form::FormPart part;  // its place at the form's own size, from the form's one layout table
  const wchar_t* text;
  bool visible;
};

const ControlCase kControls[] = {
    {"pathLabel", form::FormPart::PathLabel, L"选择转换的文件", true},
    {"convertButton", form::FormPart::Convert, L"转换", true},
    {"pathBox", form::FormPart::PathBox, L"", true},
    {"browseButton", form::FormPart::Browse, L"浏览", true},
    {"tablesGroup", form::FormPart::TablesGroup, L"输出参数", true},
    {"stitchBox", form::FormPart::StitchBox, L"度目", true},
    {"speedBox", form::FormPart::SpeedBox, L"速度", true},
    {"factsLabel", form::FormPart::Facts, L"", true},
    {"planLabel", form::FormPart::PlanLine, L"", true},
    {"workPane", form::FormPart::WorkPane, L"", false},
    {"progressBar", form::FormPart::Progress, L"", false},
    {"cancelButton", form::FormPart::Cancel, L"取消", false},
    {"outputToggle", form::FormPart::OutputToggle, L"输出到", true},
    {"outputBox", form::FormPart::OutputBox, L"各包所在的文件夹", true},
    {"outputButton", form::FormPart::OutputChoose, L"选择…", true},
    {"statusLabel", form::FormPart::StatusLine, L"等待转换", true},
};

class ControlLayout : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlLayout, GeometryTextAndVisibility) {
  const ControlCase& c = GetParam();
  Fixture f;
  const UINT dpi = WindowDpi(f.form.Handle());
  const Window& control = Named(f.form, c.name);
  ASSERT_NE(control.Handle(), nullptr);
  EXPECT_EQ(GetParent(control.Handle()), f.form.Handle());
  const RECT rect = ClientRectOf(control, f.form.Handle());
  const form::FormRect place = form::PlaceOf(c.part);
  EXPECT_EQ(rect.left, Scale(place.left, dpi));
  EXPECT_EQ(rect.top, Scale(place.top, dpi));
  EXPECT_EQ(rect.right - rect.left, Scale(place.width, dpi));
  EXPECT_EQ(rect.bottom - rect.top, Scale(place.height, dpi));
  EXPECT_EQ(control.Text(), c.text);
  EXPECT_EQ(control.Visible(), c.visible);
}

INSTANTIATE_TEST_SUITE_P(Form, ControlLayout, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST(MainWindowTest, ClientAreaCaptionAndFonts) {
  Fixture f;
  const UINT dpi = WindowDpi(f.form.Handle());
  RECT client{};
  GetClientRect(f.form.Handle(), &client);
  EXPECT_EQ(client.right, Scale(form::kClientWidth, dpi));
  EXPECT_EQ(client.bottom, Scale(form::kClientHeight, dpi));
  EXPECT_EQ(f.form.Text(), Wide(form::WindowCaption(form::Language::Chinese)));
  EXPECT_EQ(f.form.Text().rfind(L"Vexora解码 V.", 0), 0u);
  EXPECT_NE(GetClassLongPtrW(f.form.Handle(), GCLP_HICON), 0) << "the program's icon";

  const struct {
    const char* name;
    int pixels;
    bool bold;
  } fonts[] = {{"convertButton", 11, false}, {"stitchBox", 11, false}, {"pathLabel", 12, false},
               {"statusLabel", 11, false}};
  for (const auto& expected : fonts) {
    SCOPED_TRACE(expected.name);
    const LOGFONTW font = FontOf(Named(f.form, expected.name));
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    EXPECT_EQ(font.lfHeight, -Scale(expected.pixels, dpi));
    EXPECT_EQ(font.lfWeight >= FW_BOLD, expected.bold);
  }
}

// The embedded manifest asks for common controls 6 (visual styles); only
// their buttons know BCM_GETIDEALSIZE.
TEST(MainWindowTest, ControlsAreCommonControlsSix) {
  Fixture f;
  SIZE ideal{};
  EXPECT_TRUE(f.form.convertButton.Send(BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
}

TEST(MainWindowTest, StartStateAndReadOnlyPathBox) {
  Fixture f;
  EXPECT_TRUE(f.form.stitchBox.Checked());
  EXPECT_TRUE(f.form.speedBox.Checked());
  EXPECT_NE(GetWindowLongW(f.form.pathBox.Handle(), GWL_STYLE) & ES_READONLY, 0);
  // Typing into the path box changes nothing.
  SetFocus(f.form.pathBox.Handle());
  // Sent straight to the control, so the result doesn't depend on whether the test's window really
  // got the keyboard focus. The last argument is the key's repeat count.
  f.form.pathBox.Send(WM_CHAR, L'x', 1);
  EXPECT_EQ(f.form.pathBox.Text(), L"");
}

TEST(MainWindowTest, TabWalksControlsInFormOrder) {
  Fixture f;
  // The walk starts at the convert button.
  const HWND first = GetNextDlgTabItem(f.form.Handle(), nullptr, FALSE);
  EXPECT_EQ(first, f.form.convertButton.Handle());
  // The cancel button is missing because GetNextDlgTabItem skips hidden controls. The last entry
  // is the convert button again: the walk wraps round to where it began.
  const std::vector<HWND> walk = {f.form.pathBox.Handle(),      f.form.browseButton.Handle(),
                                  f.form.stitchBox.Handle(),    f.form.speedBox.Handle(),
                                  f.form.outputToggle.Handle(), f.form.outputBox.Handle(),
                                  f.form.outputButton.Handle(), f.form.convertButton.Handle()};
  HWND at = first;
  for (HWND next : walk) {
    // Each step starts from the control just found, so one control out of place makes the later
    // steps fail as well; the first failure is the one to read.
    at = GetNextDlgTabItem(f.form.Handle(), at, FALSE);
    EXPECT_EQ(at, next);
  }
}

TEST(MainWindowTest, BrowseFillsPathBoxWithWidePath) {
  ChineseFolder folder;
  Fixture f;
  // No file of this name is written by the test: the path is shown and its folder remembered on
  // the strength of the choice alone.
  f.Browse(folder / u8"花样Ω.001");
  ASSERT_EQ(f.user.asked.size(), 1u);
  EXPECT_EQ(f.user.asked[0].filter, kFilter);
  EXPECT_EQ(f.user.asked[0].startFolder, L"");
  EXPECT_TRUE(f.user.asked[0].several);
  EXPECT_EQ(PathShown(f.form), (folder / u8"花样Ω.001").wstring());
  EXPECT_EQ(f.form.statusLabel.Text(), kWaiting);
  EXPECT_EQ(f.user.writtenFolders, std::vector<std::wstring>{folder.path.wstring()}) << "the folder is remembered";
  // An empty list is how the fake dialog says it was cancelled.
  f.user.answers.push_back({});
  // Clicked directly, without the wait in Browse(): the dialog is answered within the click, and a
  // cancelled one leaves no work to wait for.
  f.form.browseButton.Click();
  ASSERT_EQ(f.user.asked.size(), 2u);
  EXPECT_EQ(f.user.asked[1].startFolder, folder.path.wstring()) << "the dialog starts where the last one ended";
  EXPECT_EQ(PathShown(f.form), (folder / u8"花样Ω.001").wstring()) << "a cancelled dialog changes nothing";
  EXPECT_TRUE(f.user.messages.empty());
  EXPECT_EQ(f.user.writtenFolders.size(), 1u);
}

TEST(MainWindowTest, ConvertWithNothingChosenOpensTheDialog) {
  Fixture f;
  // The queue is empty, so the dialog that opens is cancelled at once. The conversion must then
  // end quietly, without a box.
  f.Convert();
  EXPECT_EQ(f.user.asked.size(), 1u);
  EXPECT_TRUE(f.user.messages.empty());
}

struct FlagsCase {
  bool stitch;
  bool speed;
};

class ConvertFlags : public ::testing::TestWithParam<FlagsCase> {};

// An engine that records the tables each conversion was asked for and
// answers that one file was written beside the package.
struct TablesSeen {
  // The engine's convert runs on a worker thread, so it adds to the list under this lock. The test
  // reads the list without it, after Settle() has seen the work end.
  std::mutex mutex;
  std::vector<ConvertOptions> tables;

  form::FormEngine Engine() {
    // Only convert is replaced; the rest of the default engine stays, so browsing works as usual.
    form::FormEngine engine = form::DefaultFormEngine();
    engine.convert = [this](const fs::path& package, const fs::path&, const ConvertOptions& asked,
                            const EngineOptions&) {
      const std::lock_guard lock(mutex);
      tables.push_back(asked);
      Report report;
      // Works on a copy, as replace_extension changes the path it is called on. 花样.001 is reported
      // as 花样.set, though no file of that name is created.
      report.written = {fs::path(package).replace_extension(".set")};
      return report;
    };
    return engine;
  }
};

// Clicks on the boxes reach the engine as the tables to convert; what the
// tables make of the written bytes is the model's test.
TEST_P(ConvertFlags, CheckBoxesClickedDecideTheTables) {
  ChineseFolder folder;
  TablesSeen engine;
  Fixture f(engine.Engine());
  f.Browse(folder / u8"花样.001");
  // Both boxes start ticked and a click toggles, so a click is made only where the case wants the
  // box cleared. For {true, false} stitchBox is left alone and speedBox is clicked once.
  if (!GetParam().stitch) f.form.stitchBox.Click();
  if (!GetParam().speed) f.form.speedBox.Click();
  EXPECT_EQ(f.form.stitchBox.Checked(), GetParam().stitch);
  EXPECT_EQ(f.form.speedBox.Checked(), GetParam().speed);
  f.Convert();

  ASSERT_EQ(engine.tables.size(), 1u);
  // The outer parentheses are needed: the preprocessor doesn't see braces as grouping and would
  // split the macro's arguments at the comma between the two initializers.
  EXPECT_EQ(engine.tables[0],
            (ConvertOptions{.convertStitchTable = GetParam().stitch, .convertSpeedTable = GetParam().speed}));
  ASSERT_EQ(f.user.messages.size(), 1u);
  EXPECT_EQ(f.user.messages[0].caption, L"HInt");
  EXPECT_EQ(f.user.messages[0].text, kDone);
  EXPECT_TRUE(f.user.messages[0].offerFolder);
  EXPECT_EQ(f.user.messages[0].icon, form::MessageIcon::None);
  // Only the start is compared, as the status line may go on after the word that the box shows
  // alone.
  EXPECT_EQ(f.form.statusLabel.Text().rfind(kDone, 0), 0u) << Utf8(f.form.statusLabel.Text());
  EXPECT_TRUE(f.user.openedFolders.empty()) << "OK opens nothing";
}

INSTANTIATE_TEST_SUITE_P(Boxes, ConvertFlags,
                         ::testing::Values(FlagsCase{false, false}, FlagsCase{true, false}, FlagsCase{false, true},
                                           FlagsCase{true, true}));

// A failure reaches the message box with its icon and no folder to open;
// its words are the model's test.
TEST(MainWindowTest, FailureBoxHasErrorIconAndNoFolder) {
  ChineseFolder folder;
  // The file exists but its content is no package, so the failure comes from the real engine
  // reading it, not from a missing file.
  testing::WriteFile(folder / u8"花样.001", ToBytes("this is not a package"));
  Fixture f;
  f.Browse(folder / u8"花样.001");
  f.Convert();
  ASSERT_EQ(f.user.messages.size(), 1u);
  const std::wstring& text = f.user.messages[0].text;
  EXPECT_EQ(f.user.messages[0].caption, L"HInt");
  EXPECT_EQ(text.rfind(L"转换失败。\n", 0), 0u) << Utf8(text);
  EXPECT_NE(text.find((folder / u8"花样.001").wstring()), std::wstring::npos) << Utf8(text);
  EXPECT_EQ(f.user.messages[0].icon, form::MessageIcon::Error);
  EXPECT_FALSE(f.user.messages[0].offerFolder);
}

// A drop as the shell delivers it: a DROPFILES block with wide names.
HDROP MakeDrop(const std::vector<fs::path>& files) {
  std::wstring names;
  // Every name ends in a NUL, and the extra one added after the loop ends the list. A single
  // C:\a.001 takes 8 + 1 + 1 = 10 characters, 20 bytes after the header.
  for (const fs::path& file : files) names += file.wstring() + L'\0';
  names += L'\0';
  const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  // GHND gives movable memory filled with zeros, so the drop point and the other header fields not
  // set below are zero. The block isn't freed here: with WM_DROPFILES it passes to the window that
  // receives it.
  const HGLOBAL memory = GlobalAlloc(GHND, size);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // An offset in bytes from the start of the block, not a pointer; the names are copied to that
  // same offset.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  // An HDROP is the handle of the global block itself, not the locked address, hence the unlock
  // before it is handed on.
  return static_cast<HDROP>(memory);
}

TEST(MainWindowTest, DroppedPackageFillsPathBox) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"说明.txt", ToBytes("notes"));
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  Fixture f;
  f.form.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({folder / u8"说明.txt"})));
  f.Settle();
  EXPECT_EQ(f.form.pathBox.Text(), L"") << "only a package is taken";
  // The text file comes first on purpose: the window has to look past it to the package, not judge
  // the drop by its first name.
  f.form.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({folder / u8"说明.txt", folder / u8"花样.001"})));
  f.Settle();
  EXPECT_EQ(PathShown(f.form), (folder / u8"花样.001").wstring());
  f.Convert();
  ASSERT_EQ(f.user.messages.size(), 1u);
  EXPECT_EQ(f.user.messages[0].text, kDone);
}

TEST(MainWindowTest, DroppedFolderTakesItsPackages) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"b.001", ParameterPackage());
  // Written after b.001 but expected before it: the packages taken from a folder are listed by
  // name.
  testing::WriteFile(folder / u8"a.001", ParameterPackage());
  testing::WriteFile(folder / u8"说明.txt", ToBytes("notes"));
  Fixture f;
  f.form.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({folder.path})));
  f.Settle();
  EXPECT_EQ(f.form.pathBox.Text(), L"2 个文件：a.001、b.001");
  EXPECT_EQ(f.form.State().packages, (std::vector<fs::path>{folder / u8"a.001", folder / u8"b.001"}));
}

// Several packages picked in the dialog end in one results view, which
// offers their folder; its headline stays on the status line. How the
// headline and the rows add up is the model's test.
class BatchSummary : public ::testing::TestWithParam<bool> {};

TEST_P(BatchSummary, OneBoxOffersTheFolder) {
  const bool choosesFolder = GetParam();
  ChineseFolder folder;
  testing::WriteFile(folder / u8"甲.001", ParameterPackage());
  testing::WriteFile(folder / u8"乙.001", ParameterPackage());
  Fixture f;
  f.user.choosesFolder = choosesFolder;
  f.Browse({folder / u8"甲.001", folder / u8"乙.001"});
  // The order of the dialog is kept. 甲 is U+7532 and 乙 is U+4E59, so sorting by character code
  // would have put 乙.001 first.
  EXPECT_EQ(f.form.pathBox.Text(), L"2 个文件：甲.001、乙.001");
  f.Convert();
  EXPECT_TRUE(f.user.messages.empty()) << "a batch ends in its results, not a box";
  ASSERT_EQ(f.user.batches.size(), 1u);
  const form::BatchResults& results = f.user.batches[0];
  EXPECT_EQ(results.folder, folder.path);
  // The results view only returns the choice; it is the window that then opens the folder, once
  // when asked and not at all after OK.
  EXPECT_EQ(f.user.openedFolders, choosesFolder ? std::vector<std::wstring>{folder.path.wstring()}
                                                : std::vector<std::wstring>{});
  EXPECT_EQ(f.form.statusLabel.Text(), Wide(results.headline));
  EXPECT_FALSE(f.form.progressBar.Visible());
  EXPECT_FALSE(f.form.cancelButton.Visible());
  EXPECT_TRUE(IsWindowEnabled(f.form.convertButton.Handle()));
}

INSTANTIATE_TEST_SUITE_P(Choice, BatchSummary, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // The label becomes part of the test's name, in which gtest takes only
                           // letters, digits and underscores.
                           return std::string(info.param ? "OpenFolder" : "Ok");
                         });

// A conversion that stops in its first progress report until the test
// lets it go or cancel is asked; the engine itself does the rest, so what
// a cancel leaves on disk is the engine's.
struct Gate {
  // The flags are atomic because the worker sets reached and sawCancel while the test's thread
  // reads them.
  std::atomic<bool> reached{false};
  std::atomic<bool> released{false};
  std::atomic<bool> sawCancel{false};

  form::FormEngine Engine() {
    form::FormEngine engine = form::DefaultFormEngine();
    // The real convert is copied into the lambda before the assignment replaces it. Looking up
    // engine.convert at call time would find this wrapper again and never end.
    engine.convert = [this, convert = engine.convert](const fs::path& package, const fs::path& output,
                                                      const ConvertOptions& tables,
                                                      const EngineOptions& options) {
      EngineOptions gated = options;
      // Holding options by reference is enough: the gated copy is used only inside the convert
      // call below, and options lives until that returns.
      gated.readProgress = [this, &options](std::uint64_t read, std::uint64_t total) {
        // Passed on before the wait, so the window hears of this first step and can show its bar
        // while the engine is held.
        if (options.readProgress) options.readProgress(read, total);
        reached = true;
        while (!released && !options.cancelRequested()) Sleep(1);
        if (options.cancelRequested()) sawCancel = true;
      };
      return convert(package, output, tables, gated);
    };
    // Every look at the clock is a second later: the bar is due at the first step.
    engine.now = [calls = std::make_shared<std::atomic<int>>(0)] {
      // The count is shared by pointer, because a std::function may be copied and each copy must
      // continue the same clock. The first call answers 1 s, the second 2 s, and so on.
      return std::chrono::steady_clock::time_point() + std::chrono::seconds(++*calls);
    };
    return engine;
  }
};

bool Enabled(const Window& control) { return IsWindowEnabled(control.Handle()) != FALSE; }

TEST(MainWindowTest, StaysResponsiveWhileConvertingAndCancelWritesNothing) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  Gate gate;
  Fixture f(gate.Engine());
  f.Browse(folder / u8"花样.001");
  EXPECT_FALSE(f.form.factsLabel.Text().empty()) << "the package's facts are shown";
  EXPECT_TRUE(Enabled(f.form.convertButton));
  // The click returns while the engine is held: the window keeps handling messages.
  f.form.convertButton.Click();
  // Both are needed: reached is set by the worker, but the bar appears only after this thread has
  // handled the progress sent to it.
  ASSERT_TRUE(PumpUntil([&] { return gate.reached.load() && f.form.progressBar.Visible(); }));
  for (const Window* command : std::initializer_list<const Window*>{
           &f.form.convertButton, &f.form.browseButton, &f.form.pathBox, &f.form.stitchBox,
           &f.form.speedBox}) {
    EXPECT_FALSE(Enabled(*command));
  }
  EXPECT_TRUE(f.form.cancelButton.Visible());
  EXPECT_TRUE(Enabled(f.form.cancelButton));
  EXPECT_EQ(f.form.statusLabel.Text(), L"正在转换 花样.001……");
  // A second click on the disabled command starts nothing.
  f.form.convertButton.Click();
  f.form.cancelButton.Click();
  EXPECT_FALSE(Enabled(f.form.cancelButton)) << "cancel was asked once";
  // Checked before any further messages are pumped, so the click itself must have set this text
  // and disabled the button, without waiting for the worker to stop.
  EXPECT_EQ(f.form.statusLabel.Text(), L"正在取消……");
  f.Settle();
  EXPECT_TRUE(gate.sawCancel);
  // The package itself is the one name left, so neither finished nor partial output remains in its
  // folder.
  EXPECT_EQ(NamesIn(folder.path), std::vector<std::string>{"花样.001"}) << "nothing written";
  EXPECT_EQ(f.form.statusLabel.Text(), L"已取消，没有写入任何文件");
  EXPECT_TRUE(f.user.messages.empty());
  EXPECT_FALSE(f.form.cancelButton.Visible());
  EXPECT_FALSE(f.form.progressBar.Visible());
  EXPECT_TRUE(Enabled(f.form.convertButton));
}

TEST(MainWindowTest, CloseWhileConvertingCancelsAndWaits) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  Gate gate;
  Fixture f(gate.Engine());
  f.Browse(folder / u8"花样.001");
  f.form.convertButton.Click();
  // Makes sure the conversion is under way; a close sent earlier could arrive before there is
  // anything to cancel.
  ASSERT_TRUE(PumpUntil([&] { return gate.reached.load(); }));
  // Sent, not posted, so the next line runs only after the window has dealt with the close
  // completely.
  f.form.Send(WM_CLOSE);
  // Returned: the worker has ended, having seen the cancel.
  EXPECT_TRUE(gate.sawCancel);
  EXPECT_EQ(f.form.Handle(), nullptr) << "the window is gone";
  EXPECT_EQ(NamesIn(folder.path), std::vector<std::string>{"花样.001"});
  PumpUntil([] { return true; });
  EXPECT_TRUE(f.user.messages.empty());
}

struct ArgumentsCase {
  const wchar_t* commandLine;
  std::vector<std::wstring> arguments;
};

TEST(MainWindowTest, CommandLineArgumentsAfterTheProgram) {
  // The third row follows the usual quoting rule: a backslash before a quote makes it a plain
  // character. In "E:\b c\" F:\d.001 the quotation therefore never closes, and the rest, space
  // included, becomes one argument: E:\b c" F:\d.001. The program's own name is dropped in every
  // row, which leaves the first one empty.
  const ArgumentsCase cases[] = {
      {L"changetocon-gui.exe", {}},
      {L"\"C:\\程序 目录\\changetocon-gui.exe\" \"D:\\针织 程序\\花样.001\"", {L"D:\\针织 程序\\花样.001"}},
      {L"gui.exe D:\\a.001 \"E:\\b c\\\" F:\\d.001", {L"D:\\a.001", L"E:\\b c\" F:\\d.001"}},
      {L"gui.exe D:\\a.001 E:\\b.001", {L"D:\\a.001", L"E:\\b.001"}},
  };
  for (const ArgumentsCase& c : cases) {
    SCOPED_TRACE(Utf8(c.commandLine));
    std::vector<std::wstring> arguments;
    for (const fs::path& argument : ArgumentsOf(c.commandLine)) arguments.push_back(argument.wstring());
    EXPECT_EQ(arguments, c.arguments);
  }
}

TEST(MainWindowTest, OpenedPackagesFillPathBoxAndConvertOnlyWithTheVerb) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"甲.001", ParameterPackage());
  testing::WriteFile(folder / u8"乙.001", ParameterPackage());
  Fixture f;
  const std::vector<fs::path> one = {folder / u8"甲.001"};
  f.form.Open(one);
  f.Settle();
  EXPECT_EQ(PathShown(f.form), (folder / u8"甲.001").wstring());
  EXPECT_FALSE(f.form.factsLabel.Text().empty());
  EXPECT_TRUE(f.user.messages.empty()) << "one package waits for the convert button";

  const std::vector<fs::path> two = {folder / u8"甲.001", folder / u8"乙.001"};
  f.form.Open(two);
  f.Settle();
  EXPECT_TRUE(f.user.messages.empty()) << "several wait for the convert button too";
  // Two, not three: 甲.001 was opened before as well, and the new list takes the place of the old
  // one.
  EXPECT_EQ(f.form.State().packages.size(), 2u);
  // The verb travels in the same list as the packages, as the first entry, just as ArgumentsOf
  // would deliver it from a command line.
  const std::vector<fs::path> verb = {L"--convert", folder / u8"甲.001", folder / u8"乙.001"};
  f.form.Open(verb);
  f.Settle();
  ASSERT_EQ(f.user.batches.size(), 1u);
  EXPECT_EQ(f.user.batches[0].headline, "共 2 个包：2 个完成");
  // The two packages plus six new files, three for each of two packages with the same content.
  EXPECT_EQ(NamesIn(folder.path).size(), 8u);
}

TEST(MainWindowTest, DialogStartsInTheRememberedFolder) {
  ChineseFolder folder;
  FakeUser user;
  // Set before the window is built. Fixture can't be used here, since it creates its user and its
  // window together.
  user.storedFolder = folder.path.wstring();
  MainWindow form(user.Services());
  form.browseButton.Click();
  ASSERT_EQ(user.asked.size(), 1u);
  EXPECT_EQ(user.asked[0].startFolder, folder.path.wstring());
  EXPECT_TRUE(user.writtenFolders.empty()) << "what was read is not written back";
}

TEST(MainWindowTest, RegistryStringRoundTrip) {
  // The process id gives this run a key of its own, so the first read below meets a key that
  // doesn't exist.
  const std::wstring key = L"Software\\changetocon-test\\" + std::to_wstring(GetCurrentProcessId());
  EXPECT_EQ(ReadUserString(key, kLastFolderValue), L"") << "a missing key reads as nothing";
  ASSERT_TRUE(WriteUserString(key, kLastFolderValue, L"D:\\针织程序"));
  EXPECT_EQ(ReadUserString(key, kLastFolderValue), L"D:\\针织程序");
  // Shorter than the value before it, 3 characters after 7, so a tail left over from the old text
  // would show. It also ends in a backslash, which has to come back unchanged.
  ASSERT_TRUE(WriteUserString(key, kLastFolderValue, L"E:\\"));
  EXPECT_EQ(ReadUserString(key, kLastFolderValue), L"E:\\");
  // Removes the parent key with all below it, so the test leaves nothing in the user's registry.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\changetocon-test");
}

TEST(MainWindowTest, ChosenFilesFromTheDialogsBuffer) {
  const struct {
    std::wstring buffer;
    std::vector<std::wstring> files;
  } cases[] = {
      {std::wstring(L"C:\\针织\\a.001\0\0", 13), {L"C:\\针织\\a.001"}},
      {std::wstring(L"C:\\针织\0a.001\0b.001\0\0", 20), {L"C:\\针织\\a.001", L"C:\\针织\\b.001"}},
      {std::wstring(L"C:\\\0a.001\0b.001\0\0", 17), {L"C:\\a.001", L"C:\\b.001"}},
      {std::wstring(L"\0\0", 2), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitChosenFiles(c.buffer), c.files) << Utf8(c.buffer);
  }
}

// The window never gets smaller than the form; a larger one gives the
// room to the path box and the facts and keeps the buttons at the bottom.
TEST(MainWindowTest, MinimumSizeAndRelayout) {
  Fixture f;
  const UINT dpi = WindowDpi(f.form.Handle());
  RECT frame{0, 0, Scale(form::kClientWidth, dpi), Scale(form::kClientHeight, dpi)};
  AdjustFrame(frame, WS_OVERLAPPEDWINDOW, dpi);
  MINMAXINFO limits{};
  f.form.Send(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);

  const auto resizeClient = [&](int width, int height) {
    RECT wanted{0, 0, Scale(width, dpi), Scale(height, dpi)};
    AdjustFrame(wanted, WS_OVERLAPPEDWINDOW, dpi);
    SetWindowPos(f.form.Handle(), nullptr, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  };
  resizeClient(600, 400);
  const struct {
    const char* name;
    form::FormPart part;
  } parts[] = {{"pathBox", form::FormPart::PathBox},         {"browseButton", form::FormPart::Browse},
               {"convertButton", form::FormPart::Convert},       {"factsLabel", form::FormPart::Facts},
               {"cancelButton", form::FormPart::Cancel}, {"statusLabel", form::FormPart::StatusLine}};
  for (const auto& part : parts) {
    SCOPED_TRACE(part.name);
    const form::FormRect expected = form::PlaceOf(part.part, 600, 400);
    const RECT rect = ClientRectOf(Named(f.form, part.name), f.form.Handle());
    EXPECT_EQ(rect.left, Scale(expected.left, dpi));
    EXPECT_EQ(rect.top, Scale(expected.top, dpi));
    EXPECT_EQ(rect.right - rect.left, Scale(expected.width, dpi));
    EXPECT_EQ(rect.bottom - rect.top, Scale(expected.height, dpi));
  }
  EXPECT_EQ(ClientRectOf(f.form.pathBox, f.form.Handle()).right - ClientRectOf(f.form.pathBox, f.form.Handle()).left,
            Scale(form::PlaceOf(form::FormPart::PathBox).width + 600 - form::kClientWidth, dpi));

  resizeClient(200, 100);
  RECT client{};
  GetClientRect(f.form.Handle(), &client);
  EXPECT_EQ(client.right, Scale(form::kClientWidth, dpi)) << "never narrower than the form";
  EXPECT_EQ(client.bottom, Scale(form::kClientHeight, dpi)) << "never lower than the form";
  EXPECT_EQ(ClientRectOf(f.form.convertButton, f.form.Handle()).top, Scale(form::PlaceOf(form::FormPart::Convert).top, dpi));
}

// The plan of a chosen package: its line at the form's size, a list row
// per file once the window is tall enough, folded away again when it is not.
TEST(MainWindowTest, WorkPaneUnfoldsWithTheHeightAndListsThePlan) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  testing::WriteFile(folder / u8"花样.set", ToBytes("old settings"));
  Fixture f;
  f.Browse(folder / u8"花样.001");
  EXPECT_EQ(f.form.planLabel.Text(), L"将写出 3 个文件到 " + folder.path.wstring() + L"，替换 1 个");
  EXPECT_FALSE(f.form.workPane.Visible());

  const UINT dpi = WindowDpi(f.form.Handle());
  const int tall = form::kClientHeight + form::kWorkPaneUnfoldsAt + 100;
  RECT wanted{0, 0, Scale(form::kClientWidth, dpi), Scale(tall, dpi)};
  AdjustFrame(wanted, WS_OVERLAPPEDWINDOW, dpi);
  SetWindowPos(f.form.Handle(), nullptr, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top,
               SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(f.form.workPane.Visible());
  const form::FormRect pane = form::PlaceOf(form::FormPart::WorkPane, form::kClientWidth, tall);
  const RECT rect = ClientRectOf(f.form.workPane, f.form.Handle());
  EXPECT_EQ(rect.top, Scale(pane.top, dpi));
  EXPECT_EQ(rect.bottom - rect.top, Scale(pane.height, dpi));
  const HWND list = f.form.workPane.Handle();
  ASSERT_EQ(ListView_GetItemCount(list), 3);
  wchar_t cell[256] = {};
  ListView_GetItemText(list, 0, 0, cell, static_cast<int>(std::size(cell)));
  EXPECT_EQ(std::wstring(cell), L"花样.set");
  ListView_GetItemText(list, 0, 1, cell, static_cast<int>(std::size(cell)));
  EXPECT_EQ(std::wstring(cell), L"替换");
  ListView_GetItemText(list, 0, 2, cell, static_cast<int>(std::size(cell)));
  EXPECT_EQ(std::wstring(cell), L"12 字节");

  RECT small{0, 0, Scale(form::kClientWidth, dpi), Scale(form::kClientHeight, dpi)};
  AdjustFrame(small, WS_OVERLAPPEDWINDOW, dpi);
  SetWindowPos(f.form.Handle(), nullptr, 0, 0, small.right - small.left, small.bottom - small.top,
               SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_FALSE(f.form.workPane.Visible());
}

// With the height for it, a batch is a list in the window: the failure
// first, the chosen row's whole text under it, the filter hides the rest;
// at the form's size the filter and the text fold away with the list.
TEST(MainWindowTest, BatchListFillsThePaneFailuresFirst) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"甲.001", ParameterPackage());
  testing::WriteFile(folder / u8"乙.001", ToBytes("not a package"));
  testing::WriteFile(folder / u8"丙.001", ParameterPackage());
  Fixture f;
  const UINT dpi = WindowDpi(f.form.Handle());
  const auto resize = [&](int height) {
    RECT wanted{0, 0, Scale(form::kClientWidth + 200, dpi), Scale(height, dpi)};
    AdjustFrame(wanted, WS_OVERLAPPEDWINDOW, dpi);
    SetWindowPos(f.form.Handle(), nullptr, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top,
                 SWP_NOMOVE | SWP_NOZORDER);
  };
  const int tall = form::kClientHeight + form::kWorkPaneUnfoldsAt + 100;
  resize(tall);
  f.Browse({folder / u8"甲.001", folder / u8"乙.001", folder / u8"丙.001"});
  EXPECT_FALSE(f.form.paneFilter.Visible()) << "the plan has no filter";
  f.Convert();
  ASSERT_TRUE(f.form.paneFilter.Visible());
  ASSERT_TRUE(f.form.paneDetails.Visible());
  // The window as the screen let it be (at 144 DPI a tall one is cut to the screen), in 96-DPI pixels.
  RECT client{};
  GetClientRect(f.form.Handle(), &client);
  const form::FormRect details =
      form::PlaceOf(form::FormPart::PaneDetails, MulDiv(client.right, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi)),
                    MulDiv(client.bottom, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi)), true);
  EXPECT_EQ(ClientRectOf(f.form.paneDetails, f.form.Handle()).top, Scale(details.top, dpi));
  const HWND list = f.form.workPane.Handle();
  ASSERT_EQ(ListView_GetItemCount(list), 3);
  wchar_t cell[256] = {};
  ListView_GetItemText(list, 0, 0, cell, static_cast<int>(std::size(cell)));
  EXPECT_EQ(std::wstring(cell), L"乙.001");
  ListView_GetItemText(list, 0, 1, cell, static_cast<int>(std::size(cell)));
  EXPECT_EQ(std::wstring(cell), L"失败");
  ListView_GetItemText(list, 1, 0, cell, static_cast<int>(std::size(cell)));
  EXPECT_EQ(std::wstring(cell), L"甲.001");
  EXPECT_EQ(f.form.planLabel.Text().rfind(L"已处理 3/3 个包：失败 1 个", 0), 0u);
  ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  const std::wstring text = f.form.paneDetails.Text();
  EXPECT_EQ(text.rfind(L"乙.001：失败\r\n", 0), 0u) << Utf8(text);
  f.form.paneFilter.Click();
  EXPECT_TRUE(f.form.State().failuresOnly);
  EXPECT_EQ(ListView_GetItemCount(list), 1);
  resize(form::kClientHeight);
  EXPECT_FALSE(f.form.paneFilter.Visible());
  EXPECT_FALSE(f.form.paneDetails.Visible());
  // A new choice brings the plan back, without the filter.
  resize(tall);
  f.Browse(folder / u8"甲.001");
  EXPECT_FALSE(f.form.paneFilter.Visible());
  EXPECT_EQ(ListView_GetItemCount(list), 3) << "the plan's three files";
}

// Tasks handed over from another thread run on the window's thread, in
// order; once the window is gone they are dropped.
class QueueWindow : public TopWindow {
 public:
  TaskQueue queue;
  QueueWindow() {
    Create(L"ChangetoconQueueWindow", WS_OVERLAPPEDWINDOW, 0);
    // Comes after Create, since there is no handle to attach before it.
    queue.Attach(handle_);
  }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The queue's message is only a signal that tasks are waiting; everything else keeps the base
    // window's handling.
    if (message != TaskQueue::kMessage) return TopWindow::OnMessage(message, wParam, lParam);
    queue.RunQueued();
    return 0;
  }
};

TEST(TaskQueueTest, RunsOnWindowThreadInOrderAndDropsAfterDetach) {
  QueueWindow window;
  const DWORD windowThread = GetCurrentThreadId();
  // Needs no lock: tasks are meant to run on this thread alone. offThread is atomic because it
  // counts the very case in which that fails.
  std::vector<int> ran;
  std::atomic<int> offThread{0};
  std::thread poster([&] {
    for (int i = 0; i < 200; ++i) {
      // i is captured by value, as the loop has moved on by the time the task runs; the rest
      // outlives the tasks and is captured by reference.
      window.queue.Add([&, i] {
        if (GetCurrentThreadId() != windowThread) ++offThread;
        ran.push_back(i);
      });
    }
  });
  // All 200 tasks are queued before the first message is handled, which makes the check for an
  // empty list below certain rather than a matter of timing.
  poster.join();
  EXPECT_TRUE(ran.empty()) << "nothing runs before the window handles its messages";
  ASSERT_TRUE(PumpUntil([&] { return ran.size() == 200; }));
  EXPECT_EQ(offThread, 0);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ran[i], i);

  // Queued while attached but not yet run when Detach comes; -2 is added after it. Either one
  // turning up in ran would bring its size above 200.
  window.queue.Add([&] { ran.push_back(-1); });
  window.queue.Detach();
  window.queue.Add([&] { ran.push_back(-2); });
  PumpUntil([] { return true; });
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(ran.size(), 200u);
}

// The Windows suite names a package here (CHANGETOCON_GUI_PACKAGE) to
// compare what the window writes with what the Linux build writes.
TEST(MainWindowTest, ConvertsGivenPackageWithDefaultFlags) {
  const wchar_t* given = _wgetenv(L"CHANGETOCON_GUI_PACKAGE");
  // Unset and empty count the same, so a run without a named package skips the test instead of
  // failing it.
  if (given == nullptr || *given == L'\0') GTEST_SKIP() << "CHANGETOCON_GUI_PACKAGE is not set";
  Fixture f;
  f.Browse(fs::path(given));
  f.Convert();
  ASSERT_EQ(f.user.messages.size(), 1u);
  EXPECT_EQ(f.user.messages[0].caption, L"HInt");
  // Only the box is checked here; the files stay beside the given package for the comparison made
  // outside this test.
  EXPECT_EQ(f.user.messages[0].text, kDone);
}

// Regression: "打开文件夹" that Explorer did not open did nothing visible;
// a box says why, with the folder's path to find it by hand.
TEST(MainWindowTest, FolderThatDoesNotOpenSaysWhyWithItsPath) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  Fixture f;
  f.user.choosesFolder = true;
  f.user.openFolderFailure = form::FolderNotOpened{.cause = form::FolderNotOpened::Cause::NoFileManager};
  f.Browse(folder / u8"花样.001");
  f.Convert();
  ASSERT_EQ(f.user.openedFolders, std::vector<std::wstring>{folder.path.wstring()});
  ASSERT_EQ(f.user.messages.size(), 2u);
  EXPECT_EQ(f.user.messages[1].text, L"无法打开文件夹");
  EXPECT_EQ(f.user.messages[1].details.rfind(folder.path.wstring() + L"\n", 0), 0u) << Utf8(f.user.messages[1].details);
  EXPECT_FALSE(f.user.messages[1].offerFolder);
}

// Explorer's service looks at the folder first: one that is gone (a stick
// taken out) is said to be gone, without asking the shell.
TEST(MainWindowTest, ExplorerServiceSaysAMissingFolderIsGone) {
  TempDir dir;
  const std::optional<form::FolderNotOpened> failed = OpenInExplorer(nullptr, (dir / "gone").wstring());
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->cause, form::FolderNotOpened::Cause::FolderMissing);
}

// The taskbar button follows a batch: its share while it runs, red while
// a failed batch's results are up, and cleared at the end.
TEST(MainWindowTest, TaskbarButtonFollowsTheBatchAndIsClearedAtTheEnd) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"甲.001", ParameterPackage());
  testing::WriteFile(folder / u8"乙.001", ToBytes("this is not a package"));
  Fixture f;
  f.Browse({folder / u8"甲.001", folder / u8"乙.001"});
  f.user.taskbar.clear();
  f.Convert();
  const std::vector<std::pair<form::TaskbarProgress, int>>& shown = f.user.taskbar;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front().first, form::TaskbarProgress::Normal);
  const auto failed = std::find_if(shown.begin(), shown.end(), [](const auto& step) {
    return step.first == form::TaskbarProgress::Error;
  });
  EXPECT_NE(failed, shown.end()) << "a failed batch shows red while its results are up";
  EXPECT_EQ(shown.back(), std::pair(form::TaskbarProgress::None, 0));
}

// A right click on the form opens its settings; the unpack limit chosen
// there is the model's and is kept in the registry's settings.
TEST(MainWindowTest, ContextMenuSetsTheImageLimitAndKeepsIt) {
  Fixture f;
  EXPECT_EQ(f.form.State().imageLimit, kDefaultImageLimit);
  f.user.limitAnswer = std::uint64_t{4} << 30;
  POINT at{20, 20};
  ClientToScreen(f.form.Handle(), &at);
  SendMessageW(f.form.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.form.Handle()), MAKELPARAM(at.x, at.y));
  EXPECT_EQ(f.user.limitMenus, std::vector<std::uint64_t>{kDefaultImageLimit});
  EXPECT_EQ(f.form.State().imageLimit, std::uint64_t{4} << 30);
  EXPECT_EQ(f.user.storedImageLimit, L"4294967296");
  // From the keyboard (Shift+F10) too; dismissed, nothing changes.
  f.user.limitAnswer.reset();
  SendMessageW(f.form.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(f.form.Handle()), MAKELPARAM(-1, -1));
  EXPECT_EQ(f.user.limitMenus.size(), 2u);
  EXPECT_EQ(f.form.State().imageLimit, std::uint64_t{4} << 30);
}

TEST(MainWindowTest, RememberedImageLimitIsUsed) {
  FakeUser user;
  user.storedImageLimit = L"2147483648";
  MainWindow form(user.Services());
  EXPECT_EQ(form.State().imageLimit, std::uint64_t{2} << 30);
  user.storedImageLimit = L"damaged";
  MainWindow other(user.Services());
  EXPECT_EQ(other.State().imageLimit, kDefaultImageLimit);
}

}  // namespace
}  // namespace changetocon::win
