// The Win32 window in English and in Chinese: every label from the
// catalog, the form's own texts kept in both, English labels that fit
// their controls; the fallback message box answering Esc with No; and a
// package named like an option opened after "--".
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/form/WindowCaption.h"
#include "app/win/FormServices.h"
#include "app/win/MainWindow.h"
#include "app/win/Text.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/ParameterPackage.h"
#include "tests/win/MessagePump.h"

namespace changetocon::win {
namespace {

namespace fs = std::filesystem;
using form::Language;

struct Recorded {
  std::vector<MessageBoxText> messages;
  std::vector<std::wstring> filters;
  std::vector<std::wstring> answers;

  FormServices Services() {
    FormServices services;
    services.showMessage = [this](HWND, const MessageBoxText& box) {
      messages.push_back(box);
      return false;
    };
    services.askOpenFileNames = [this](HWND, const std::wstring& filter, const std::wstring&, bool) {
      filters.push_back(filter);
      std::vector<std::wstring> chosen = answers;
      answers.clear();
      return chosen;
    };
    return services;
  }
};

struct LabelCase {
  const char* name;
  Button MainWindow::* button;
  const wchar_t* chinese;
  const wchar_t* english;
};

const LabelCase kLabels[] = {
    {"convert", &MainWindow::convertButton, L"转换", L"Convert"},
    {"cancel", &MainWindow::cancelButton, L"取消", L"Cancel"},
    {"browse", &MainWindow::browseButton, L"浏览", L"Browse…"},
    {"tables", &MainWindow::tablesGroup, L"输出参数", L"Parameter tables"},
    {"stitch", &MainWindow::stitchBox, L"度目", L"Stitch table"},
    {"speed", &MainWindow::speedBox, L"速度", L"Speed table"},
    {"outputToggle", &MainWindow::outputToggle, L"输出到", L"Output"},
    {"outputChoose", &MainWindow::outputButton, L"选择…", L"Choose…"},
};

TEST(LanguageTest, EnglishWindowShowsEnglishLabels) {
  Recorded user;
  MainWindow zh(user.Services(), form::DefaultFormEngine(), Language::Chinese);
  MainWindow en(user.Services(), form::DefaultFormEngine(), Language::English);
  for (const LabelCase& label : kLabels) {
    EXPECT_EQ((zh.*label.button).Text(), label.chinese) << label.name;
    EXPECT_EQ((en.*label.button).Text(), label.english) << label.name;
  }
  EXPECT_EQ(zh.pathLabel.Text(), L"选择转换的文件");
  EXPECT_EQ(en.pathLabel.Text(), L"Package");
  EXPECT_EQ(en.outputBox.Text(), L"The folder of each package");
  // The form's own texts: the caption and the waiting status, each in its window's language.
  EXPECT_EQ(zh.Text(), Wide(form::WindowCaption(Language::Chinese)));
  EXPECT_EQ(en.Text(), Wide(form::WindowCaption(Language::English)));
  EXPECT_EQ(en.Text().rfind(L"changetocon V.", 0), 0u);
  EXPECT_EQ(en.statusLabel.Text(), L"Waiting for conversion");
  EXPECT_EQ(zh.statusLabel.Text(), L"等待转换");
}

// The width a control's text takes in the control's own font.
int TextWidth(const Window& control) {
  const std::wstring text = control.Text();
  const HDC dc = GetDC(control.Handle());
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(control.Send(WM_GETFONT)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(control.Handle(), dc);
  return size.cx;
}

int Width(const Window& control) {
  RECT rect{};
  GetClientRect(control.Handle(), &rect);
  return rect.right - rect.left;
}

TEST(LanguageTest, EnglishLabelsFitTheirControlsInTheirPlaces) {
  Recorded user;
  MainWindow zh(user.Services(), form::DefaultFormEngine(), Language::Chinese);
  MainWindow en(user.Services(), form::DefaultFormEngine(), Language::English);
  zh.ShowCentred();
  en.ShowCentred();
  // A check box's box and the gap after it; a button's edges.
  const int checkRoom = GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE) * 2;
  const int buttonRoom = GetSystemMetrics(SM_CXEDGE) * 4;
  for (const LabelCase& label : kLabels) {
    const Window& control = en.*label.button;
    const bool checkBox = label.button == &MainWindow::stitchBox || label.button == &MainWindow::speedBox ||
                          label.button == &MainWindow::outputToggle;
    const int room = label.button == &MainWindow::tablesGroup ? 16 : checkBox ? checkRoom : buttonRoom;
    EXPECT_LE(TextWidth(control) + room, Width(control)) << label.name;
    RECT mine{};
    RECT chinese{};
    GetWindowRect(control.Handle(), &mine);
    GetWindowRect((zh.*label.button).Handle(), &chinese);
    EXPECT_EQ(mine.right - mine.left, chinese.right - chinese.left) << label.name;
    EXPECT_EQ(mine.bottom - mine.top, chinese.bottom - chinese.top) << label.name;
  }
  EXPECT_LE(TextWidth(en.pathLabel), Width(en.pathLabel));
}

TEST(LanguageTest, BoxesAndFilterFollowTheLanguage) {
  testing::TempDir dir;
  const fs::path missing = dir.path() / "missing.001";
  for (const Language language : {Language::Chinese, Language::English}) {
    Recorded user;
    MainWindow window(user.Services(), form::DefaultFormEngine(), language);
    window.ShowCentred();
    user.answers = {missing.wstring()};
    window.BrowseClicked();
    ASSERT_TRUE(PumpUntil([&window] { return !window.Working(); }));
    ASSERT_EQ(user.filters.size(), 1u);
    EXPECT_EQ(user.filters[0], language == Language::English ? std::wstring(L"Packages\0*.001\0", 15)
                                                             : std::wstring(L"001\0*.001\0", 10));
    window.ConvertClicked();
    ASSERT_TRUE(PumpUntil([&window] { return !window.Working(); }));
    ASSERT_EQ(user.messages.size(), 1u);
    EXPECT_EQ(user.messages[0].caption, language == Language::English ? L"Hint" : L"HInt");
    EXPECT_EQ(user.messages[0].language, language);
    const std::wstring failed = language == Language::English ? L"Conversion failed.\n" : L"转换失败。\n";
    EXPECT_EQ(user.messages[0].text.rfind(failed, 0), 0u) << Utf8(user.messages[0].text);
  }
}

TEST(LanguageTest, DoubleDashOpensPackageNamedLikeAnOption) {
  testing::TempDir dir;
  const fs::path package = dir.path() / "-x.001";
  testing::WriteFile(package, testing::ParameterPackage());
  const fs::path current = fs::current_path();
  fs::current_path(dir.path());
  Recorded user;
  MainWindow form(user.Services());
  const std::vector<fs::path> refused = {"-x.001"};
  form.Open(refused);
  EXPECT_TRUE(form.State().packages.empty());
  const std::vector<fs::path> afterDashes = {"--", "-x.001"};
  form.Open(afterDashes);
  ASSERT_TRUE(PumpUntil([&form] { return !form.Working(); }));
  fs::current_path(current);
  ASSERT_EQ(form.State().packages.size(), 1u);
  EXPECT_EQ(form.State().packages[0].filename(), package.filename());
}

// Presses Esc in the box once it is up; if Esc fails to close it, Yes
// closes it a moment later, so that the test fails and never hangs.
std::atomic<int> escSent{0};

void CALLBACK PressEsc(HWND, UINT, UINT_PTR timer, DWORD) {
  const HWND box = FindWindowW(L"#32770", L"EscTest");
  if (box == nullptr) return;
  if (escSent++ == 0) {
    const HWND focused = GetDlgItem(box, IDYES);
    PostMessageW(focused != nullptr ? focused : box, WM_KEYDOWN, VK_ESCAPE, 0);
    return;
  }
  if (escSent > 40) {
    KillTimer(nullptr, timer);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  }
}

TEST(LanguageTest, FallbackYesNoBoxTakesEscAsNo) {
  for (const Language language : {Language::Chinese, Language::English}) {
    escSent = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, PressEsc);
    const bool open = ShowFallbackMessageBox(
        nullptr, MessageBoxText{.caption = L"EscTest", .text = L"转换完成", .offerFolder = true, .language = language});
    KillTimer(nullptr, timer);
    EXPECT_FALSE(open);
    EXPECT_GE(escSent.load(), 1);
    EXPECT_LE(escSent.load(), 40) << "Esc left the box open";
  }
}

// The hook itself: Esc in a dialog loop becomes a press of No. (Wine's
// message box closes on Esc of its own accord, so the box above passes
// there either way; Windows' does not.)
TEST(LanguageTest, EscapeInADialogWithNoPressesNo) {
  const HWND box = CreateWindowExW(0, L"STATIC", L"box", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
  const HWND no = CreateWindowExW(0, L"BUTTON", L"No", WS_CHILD, 0, 0, 50, 20, box,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDNO)), GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(no, nullptr);
  MSG escape{.hwnd = no, .message = WM_KEYDOWN, .wParam = VK_ESCAPE};
  MSG posted{};
  // Without the hook the dialog loop handles Esc as it would.
  EXPECT_EQ(CallMsgFilterW(&escape, MSGF_DIALOGBOX), FALSE);
  EXPECT_EQ(PeekMessageW(&posted, box, WM_COMMAND, WM_COMMAND, PM_REMOVE), FALSE);
  {
    const EscapeAnswersNo hook;
    EXPECT_NE(CallMsgFilterW(&escape, MSGF_DIALOGBOX), FALSE);
    ASSERT_NE(PeekMessageW(&posted, box, WM_COMMAND, WM_COMMAND, PM_REMOVE), FALSE);
    EXPECT_EQ(LOWORD(posted.wParam), IDNO);
    // Another key, and Esc where there is no No button, are left alone.
    MSG enter{.hwnd = no, .message = WM_KEYDOWN, .wParam = VK_RETURN};
    EXPECT_EQ(CallMsgFilterW(&enter, MSGF_DIALOGBOX), FALSE);
    DestroyWindow(no);
    EXPECT_EQ(CallMsgFilterW(&escape, MSGF_DIALOGBOX), FALSE);
  }
  DestroyWindow(box);
}

}  // namespace
}  // namespace changetocon::win
