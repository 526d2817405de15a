// The native window driven as a user would: its layout, fonts and tab
// order, and the browse, convert and unpack commands pressed with
// BM_CLICK, through stand-ins for the dialog and the message box, with
// real packages converted by the engine in folders with Chinese names.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "app/model/WindowCaption.h"
#include "app/win/MainForm.h"
#include "app/win/Text.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon::win {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::TempDir;
using testing::ToBytes;

// Status label texts. The second is also the whole text of the box after a conversion without
// warnings.
const std::wstring kWaiting = L"等待转换";
const std::wstring kDone = L"转换完成";

struct Shown {
  std::wstring caption;
  std::wstring text;
};

// Answers the file dialog from a queue and records every message box.
struct FakeUser {
  // A nullopt entry stands for a dialog the user cancelled.
  std::deque<std::optional<std::wstring>> answers;
  std::vector<std::wstring> filtersSeen;
  std::vector<Shown> messages;

  // Both callbacks hold a pointer to this object, so it must stay in place for as long as a form
  // can call them.
  FormServices Services() {
    FormServices services;
    services.askOpenFileName = [this](HWND, const std::wstring& filter) -> std::optional<std::wstring> {
      // Recorded before the answer is chosen, so a cancelled dialog counts as well.
      filtersSeen.push_back(filter);
      // With nothing queued the dialog acts as cancelled, so front() is never called on an empty
      // queue.
      if (answers.empty()) return std::nullopt;
      std::optional<std::wstring> answer = answers.front();
      answers.pop_front();
      return answer;
    };
    services.showMessage = [this](HWND, const std::wstring& caption, const std::wstring& text) {
      messages.push_back({caption, text});
    };
    return services;
  }
};

// A shown window with a fake user.
struct Fixture {
  // Must be declared before the form: members are built in order and destroyed in reverse, so the
  // callbacks' target exists for the form's whole life.
  FakeUser user;
  TForm1 form{user.Services()};
  Fixture() { form.ShowCentred(); }

  void Browse(const fs::path& path) {
    // Queued before the click, because the dialog callback takes its answer while the click is
    // being handled. The tests read the results straight after Click, without pumping messages.
    user.answers.push_back(path.wstring());
    form.Button3.Click();
  }
  void Convert() { form.Decode.Click(); }
};

// The values wrap at 256. The i / 251 term keeps the pattern from repeating every 256 bytes: with
// seed 1, byte 0 is 1 but byte 256 is 1 + 1792 + 1 = 1794, which wraps to 2. Blocks that were
// swapped or shifted therefore show up in a comparison.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return bytes;
}
// The two table sizes, 5790 and 2205, differ from the converted sizes of 576 and 192, so a file's
// size alone tells whether its table was converted.
const Bytes kStitchMember = Pattern(5790, 1);
const Bytes kSpeedMember = Pattern(2205, 3);
const Bytes kSettingsMember = ToBytes("settings pass through");

// One member for each output: the settings become .set, the stitch table .stp and the speed table
// .spd.
Bytes ParameterPackage() {
  return testing::BuildPackage({{"abc.SET", kSettingsMember},
                                {"KNIT_DUMU_PARA.p", kStitchMember},
                                {"KNIT_SPEED_PARA.p", kSpeedMember}});
}

// A folder with a Chinese name in a fresh temporary folder.
struct ChineseFolder {
  // Declared before path, which is built from it.
  TempDir dir;
  fs::path path = dir.path() / fs::path(u8"针织程序");
  ChineseFolder() { fs::create_directory(path); }
  // A char8_t name is read as UTF-8 whatever the system code page, so the Chinese names reach the
  // file system intact.
  fs::path operator/(const char8_t* name) const { return path / fs::path(name); }
};

// Sorted because a directory iterator promises no order. The order is by UTF-8 bytes: capitals,
// then small letters, then Chinese names. Subfolders are not entered.
std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(Utf8(entry.path().filename().wstring()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

RECT ClientRectOf(const Window& control, HWND parent) {
  RECT rect{};
  GetWindowRect(control.Handle(), &rect);
  // A null source window means screen coordinates. The count of 2 converts the rectangle as two
  // points, its top left and bottom right corners.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

LOGFONTW FontOf(const Window& window) {
  LOGFONTW font{};
  // WM_GETFONT returns null for a control left with the system font; font then stays all zero and
  // its face name empty.
  GetObjectW(reinterpret_cast<HFONT>(window.Send(WM_GETFONT)), sizeof font, &font);
  return font;
}

// Lets the tables below refer to controls by name, so that the name can also label the test case.
const Window& Named(const TForm1& form, std::string_view name) {
  const std::pair<std::string_view, const Window*> components[] = {
      {"Button1", &form.Button1},
      {"Button2", &form.Button2},
      {"Label1", &form.Label1},
      {"Decode", &form.Decode},
      {"Edit1", &form.Edit1},
      {"Button3", &form.Button3},
      {"GroupBox1", &form.GroupBox1},
      {"CheckBoxWithParaDumu", &form.CheckBoxWithParaDumu},
      {"CheckBoxWithParaSpeed", &form.CheckBoxWithParaSpeed},
      {"LabelRes", &form.LabelRes},
  };
  for (const auto& [componentName, component] : components) {
    if (componentName == name) return *component;
  }
  // Static, so that the reference returned for an unknown name stays valid after the call.
  static const Window none;
  return none;
}

// Positions are relative to the form's client area and are given before Scale applies the window's
// dpi.
struct ControlCase {
  const char* name;
  int left, top, width, height;
  const wchar_t* text;
  bool visible;
};

// Check boxes sit in GroupBox1 (16,99) at 16,24 and 135,24.
const ControlCase kControls[] = {
    {"Label1", 16, 31, 84, 14, L"选择转换的文件", true},
    {"LabelRes", 280, 32, 52, 13, L"等待转换", false},
    {"Button1", 332, 207, 75, 25, L"Decode", false},
    {"Button2", 332, 176, 75, 25, L"Button2", false},
    {"Decode", 151, 217, 75, 25, L"转换", true},
    {"Edit1", 16, 63, 289, 21, L"", true},
    {"Button3", 311, 61, 82, 25, L"浏览", true},
    {"GroupBox1", 16, 99, 377, 71, L"输出参数", true},
    {"CheckBoxWithParaDumu", 32, 123, 97, 17, L"度目", true},
    {"CheckBoxWithParaSpeed", 151, 123, 97, 17, L"速度", true},
};

class ControlLayout : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlLayout, GeometryTextAndVisibility) {
  const ControlCase& c = GetParam();
  Fixture f;
  const UINT dpi = WindowDpi(f.form.Handle());
  const Window& control = Named(f.form, c.name);
  ASSERT_NE(control.Handle(), nullptr);
  // Even the check boxes drawn inside the group box are children of the form. Their expected
  // positions thus include its origin: 16 + 16 = 32 across and 99 + 24 = 123 down.
  EXPECT_EQ(GetParent(control.Handle()), f.form.Handle());
  const RECT rect = ClientRectOf(control, f.form.Handle());
  EXPECT_EQ(rect.left, Scale(c.left, dpi));
  EXPECT_EQ(rect.top, Scale(c.top, dpi));
  // Width and height are scaled on their own; scaling both edges and subtracting could differ
  // through rounding.
  EXPECT_EQ(rect.right - rect.left, Scale(c.width, dpi));
  EXPECT_EQ(rect.bottom - rect.top, Scale(c.height, dpi));
  EXPECT_EQ(control.Text(), c.text);
  EXPECT_EQ(control.Visible(), c.visible);
}

// The control's name becomes the end of the test's name, so it must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Design, ControlLayout, ::testing::ValuesIn(kControls),
                         [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST(MainFormTest, ClientAreaCaptionAndFonts) {
  Fixture f;
  const UINT dpi = WindowDpi(f.form.Handle());
  RECT client{};
  GetClientRect(f.form.Handle(), &client);
  // A client rectangle starts at 0,0, so right and bottom are its width and height, without frame
  // or caption.
  EXPECT_EQ(client.right, Scale(407, dpi));
  EXPECT_EQ(client.bottom, Scale(260, dpi));
  EXPECT_EQ(f.form.Text(), Wide(form::WindowCaption()));
  // A match at position 0 means the caption starts with this text; what follows it is left open
  // here.
  EXPECT_EQ(f.form.Text().rfind(L"Vexora解码 V.", 0), 0u);

  const struct {
    const char* name;
    int pixels;
    bool bold;
  } fonts[] = {{"Decode", 11, false}, {"CheckBoxWithParaDumu", 11, false}, {"Label1", 12, false},
               {"LabelRes", 11, true}};
  for (const auto& expected : fonts) {
    SCOPED_TRACE(expected.name);
    const LOGFONTW font = FontOf(Named(f.form, expected.name));
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
    // A negative lfHeight asks for a character height, where a positive one would mean the height
    // of the whole cell. The sign is thus part of what is checked.
    EXPECT_EQ(font.lfHeight, -Scale(expected.pixels, dpi));
    EXPECT_EQ(font.lfWeight >= FW_BOLD, expected.bold);
  }
}

// The embedded manifest asks for common controls 6 (visual styles); only
// their buttons know BCM_GETIDEALSIZE.
TEST(MainFormTest, ControlsAreCommonControlsSix) {
  Fixture f;
  // Starts at zero, so a positive width shows that the button handled the message and filled it
  // in.
  SIZE ideal{};
  EXPECT_TRUE(f.form.Decode.Send(BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
}

TEST(MainFormTest, StartStateAndReadOnlyPathBox) {
  Fixture f;
  EXPECT_TRUE(f.form.CheckBoxWithParaDumu.Checked());
  EXPECT_TRUE(f.form.CheckBoxWithParaSpeed.Checked());
  EXPECT_NE(GetWindowLongW(f.form.Edit1.Handle(), GWL_STYLE) & ES_READONLY, 0);
  // Typing into the path box changes nothing.
  SetFocus(f.form.Edit1.Handle());
  // Sent straight to the edit control, so the result does not depend on which window has the
  // keyboard focus.
  f.form.Edit1.Send(WM_CHAR, L'x', 1);
  EXPECT_EQ(f.form.Edit1.Text(), L"");
}

TEST(MainFormTest, TabWalksControlsInDesignOrder) {
  Fixture f;
  // Hidden buttons are skipped: the walk starts at the convert button.
  const HWND first = GetNextDlgTabItem(f.form.Handle(), nullptr, FALSE);
  EXPECT_EQ(first, f.form.Decode.Handle());
  // The convert button comes last again: the search wraps round at the end, and the walk must
  // return to where it started.
  const std::vector<HWND> walk = {f.form.Edit1.Handle(), f.form.Button3.Handle(),
                                  f.form.CheckBoxWithParaDumu.Handle(), f.form.CheckBoxWithParaSpeed.Handle(),
                                  f.form.Decode.Handle()};
  HWND at = first;
  for (HWND next : walk) {
    // Steps on from the control really reached, so the loop follows the window's own chain and not
    // the expected list.
    at = GetNextDlgTabItem(f.form.Handle(), at, FALSE);
    EXPECT_EQ(at, next);
  }
}

TEST(MainFormTest, BrowseFillsPathBoxWithWidePath) {
  ChineseFolder folder;
  Fixture f;
  f.Browse(folder / u8"花样Ω.001");
  ASSERT_EQ(f.user.filtersSeen.size(), 1u);
  // The length of 10 is needed because the filter holds NULs: 3 + 1 + 5 + 1 characters. Without it
  // the string would end after the first 001.
  EXPECT_EQ(f.user.filtersSeen[0], std::wstring(L"001\0*.001\0", 10));
  EXPECT_EQ(f.form.Edit1.Text(), (folder / u8"花样Ω.001").wstring());
  EXPECT_EQ(f.form.LabelRes.Text(), kWaiting);
  // The cancelled dialog comes after a successful choice, so the path box has something to lose.
  f.user.answers.push_back(std::nullopt);
  f.form.Button3.Click();
  EXPECT_EQ(f.form.Edit1.Text(), (folder / u8"花样Ω.001").wstring()) << "a cancelled dialog changes nothing";
  EXPECT_TRUE(f.user.messages.empty());
}

// A new form has no path yet, and converting then must raise neither a success nor a failure box.
TEST(MainFormTest, ConvertWithEmptyPathShowsNothing) {
  Fixture f;
  f.Convert();
  EXPECT_TRUE(f.user.messages.empty());
}

struct FlagsCase {
  bool stitch;
  bool speed;
};

class ConvertFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ConvertFlags, CheckBoxesClickedDecideTheTables) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  Fixture f;
  f.Browse(folder / u8"花样.001");
  // Both boxes start checked, so a click is needed only where the case wants one cleared.
  if (!GetParam().stitch) f.form.CheckBoxWithParaDumu.Click();
  if (!GetParam().speed) f.form.CheckBoxWithParaSpeed.Click();
  EXPECT_EQ(f.form.CheckBoxWithParaDumu.Checked(), GetParam().stitch);
  f.Convert();

  ASSERT_EQ(f.user.messages.size(), 1u);
  EXPECT_EQ(f.user.messages[0].caption, L"HInt");
  EXPECT_EQ(f.user.messages[0].text, kDone);
  EXPECT_EQ(f.form.LabelRes.Text(), kDone);
  // The same files appear for each combination: a cleared box changes what is in the table's file,
  // not whether it is written. The package itself stays in the folder.
  EXPECT_EQ(FileNames(folder.path), (std::vector<std::string>{"花样.001", "花样.set", "花样.spd", "花样.stp"}));
  EXPECT_EQ(testing::ReadFile(folder / u8"花样.set"), kSettingsMember);
  const Bytes stp = testing::ReadFile(folder / u8"花样.stp");
  const Bytes spd = testing::ReadFile(folder / u8"花样.spd");
  // Converted tables have their own sizes; unconverted ones are written as stored.
  EXPECT_EQ(stp.size(), GetParam().stitch ? 576u : kStitchMember.size());
  EXPECT_EQ(spd.size(), GetParam().speed ? 192u : kSpeedMember.size());
}

// Covers the four combinations, so a box that acted on the other's table would be noticed.
INSTANTIATE_TEST_SUITE_P(Boxes, ConvertFlags,
                         ::testing::Values(FlagsCase{false, false}, FlagsCase{true, false}, FlagsCase{false, true},
                                           FlagsCase{true, true}));

TEST(MainFormTest, SuccessBoxListsWarnings) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001",
                     testing::BuildPackage({{"abc.SET", ToBytes("first")}, {"abc.SET", ToBytes("second")}}));
  Fixture f;
  f.Browse(folder / u8"花样.001");
  f.Convert();
  ASSERT_EQ(f.user.messages.size(), 1u);
  // A repeated member is still a success: the box starts with the done text and adds the warning.
  // The warning gives the file name alone, while the failure box gives the full path.
  EXPECT_EQ(f.user.messages[0].text, L"转换完成\n\n警告：\n花样.001：成员 abc.SET 重复，已忽略");
}

TEST(MainFormTest, FailureBoxSaysWhyAndNamesFile) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"花样.001", ToBytes("this is not a package"));
  Fixture f;
  f.Browse(folder / u8"花样.001");
  f.Convert();
  ASSERT_EQ(f.user.messages.size(), 1u);
  const std::wstring& text = f.user.messages[0].text;
  EXPECT_EQ(f.user.messages[0].caption, L"HInt");
  // Only the start, the word for damage and the path are checked, so the rest of the wording may
  // change without breaking the test.
  EXPECT_EQ(text.rfind(L"转换失败。\n", 0), 0u) << Utf8(text);
  EXPECT_NE(text.find(L"已损坏"), std::wstring::npos) << Utf8(text);
  EXPECT_NE(text.find((folder / u8"花样.001").wstring()), std::wstring::npos) << Utf8(text);
  // The label must not claim success: it still shows the waiting text after the failure.
  EXPECT_EQ(f.form.LabelRes.Text(), kWaiting);
}

TEST(MainFormTest, HiddenDecodeButtonUnpacks) {
  ChineseFolder folder;
  const Bytes tar = testing::TarBuilder().Add("a.CNT", "row table bytes").Add("notes.txt", "any member").Build();
  testing::WriteFile(folder / u8"花样.001", testing::Gzip(tar));
  Fixture f;
  // Queued by hand, because the Browse helper would click the other button and fill the path box.
  f.user.answers.push_back((folder / u8"花样.001").wstring());
  // The button is hidden, but a click sent to it directly still runs its command.
  f.form.Button1.Click();
  EXPECT_TRUE(f.user.messages.empty());
  // Every member is unpacked next to the package, whatever its extension, together with the tar
  // itself.
  EXPECT_EQ(FileNames(folder.path), (std::vector<std::string>{"KnitCA1.tar", "a.CNT", "notes.txt", "花样.001"}));
  EXPECT_EQ(testing::ReadFile(folder / u8"KnitCA1.tar"), tar);
  EXPECT_EQ(f.form.Edit1.Text(), L"") << "unpacking does not choose the package for conversion";
}

// A drop as the shell delivers it: a DROPFILES block with wide names.
HDROP MakeDrop(const std::vector<fs::path>& files) {
  std::wstring names;
  // Each name ends in a NUL and one more NUL ends the list: files a and b give a, NUL, b, NUL,
  // NUL.
  for (const fs::path& file : files) names += file.wstring() + L'\0';
  names += L'\0';
  const std::size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  // GHND gives movable, zeroed memory, so the drop point and the other fields not set below are 0.
  const HGLOBAL memory = GlobalAlloc(GHND, size);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  // The offset in bytes from the start of the block to the names, which follow the header
  // directly.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
  GlobalUnlock(memory);
  // The block is not freed here. By the shell's rule the receiver of WM_DROPFILES releases it with
  // DragFinish, so each message needs a block of its own.
  return static_cast<HDROP>(memory);
}

TEST(MainFormTest, DroppedPackageFillsPathBox) {
  ChineseFolder folder;
  testing::WriteFile(folder / u8"说明.txt", ToBytes("notes"));
  testing::WriteFile(folder / u8"花样.001", ParameterPackage());
  Fixture f;
  f.form.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({folder / u8"说明.txt"})));
  EXPECT_EQ(f.form.Edit1.Text(), L"") << "only a package is taken";
  // The package comes second in the list, so the form has to look past the text file to find it.
  f.form.Send(WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({folder / u8"说明.txt", folder / u8"花样.001"})));
  EXPECT_EQ(f.form.Edit1.Text(), (folder / u8"花样.001").wstring());
  // Converting shows that the dropped path is really used, not merely displayed.
  f.Convert();
  ASSERT_EQ(f.user.messages.size(), 1u);
  EXPECT_EQ(f.user.messages[0].text, kDone);
}

// The Windows suite names a package here (CHANGETOCON_GUI_PACKAGE) to
// compare what the window writes with what the Linux build writes.
TEST(MainFormTest, ConvertsGivenPackageWithDefaultFlags) {
  const wchar_t* given = _wgetenv(L"CHANGETOCON_GUI_PACKAGE");
  // An empty value counts as unset, so the test is skipped and not run on an empty path.
  if (given == nullptr || *given == L'\0') GTEST_SKIP() << "CHANGETOCON_GUI_PACKAGE is not set";
  Fixture f;
  f.Browse(fs::path(given));
  f.Convert();
  ASSERT_EQ(f.user.messages.size(), 1u);
  EXPECT_EQ(f.user.messages[0].caption, L"HInt");
  // The text must match exactly, so a package that converts with warnings fails here: its box
  // would list them after the done text.
  EXPECT_EQ(f.user.messages[0].text, kDone);
}

}  // namespace
}  // namespace changetocon::win
