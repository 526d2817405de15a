// The native window at a technician's scale: a batch's results dialog that
// fits the monitor's work area however many packages there were and closes
// on Esc and Enter; the output folder row; a window that relayouts and
// repaints when maximized and restored; a long path that keeps its file
// name in sight.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <deque>
#include <functional>

#include "app/form/FormLayout.h"
#include "app/win/BatchResultsDialog.h"
#include "app/win/MainWindow.h"
#include "app/win/Text.h"
#include "tests/win/MessagePump.h"
#include "tests/support/GccRestrictBug.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon::win {
namespace {

namespace fs = std::filesystem;
using testing::Numbered;
using testing::TempDir;
using testing::ToBytes;

// Handles the thread's messages for a while, as a settled window would have.
void PumpFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  PumpUntil([end] { return GetTickCount64() >= end; });
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

form::BatchResults ResultsOf(int count) {
  form::BatchResults results{.caption = "HInt", .headline = Numbered("共 ", count, " 个包"),
                             .whereLine = "输出到：各包所在的文件夹", .folder = fs::path("C:\\knit")};
  for (int i = 0; i < count; ++i) {
    results.rows.push_back({Numbered("p", i, ".001"), "完成", "9 个文件：p.con、p.dat"});
  }
  return results;
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Runs the results dialog; `act` gets it once it is up and must close it.
bool RunResults(const form::BatchResults& results, std::function<void(HWND)> act, HWND owner = nullptr) {
  ResultsServices services;
  services.shown = [act = std::move(act)](HWND dialog) {
    // After WM_INITDIALOG: the dialog's loop runs the posted act.
    struct Pending {
      std::function<void(HWND)> act;
    };
    auto* pending = new Pending{act};  // freed by the timer
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pending));
    SetTimer(dialog, 1, 50, [](HWND window, UINT, UINT_PTR timer, DWORD) {
      KillTimer(window, timer);
      std::unique_ptr<Pending> owned(reinterpret_cast<Pending*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (owned) owned->act(window);
    });
  };
  return RunBatchResultsDialog(owner, results, services);
}

class ResultsFit : public ::testing::TestWithParam<int> {};

TEST_P(ResultsFit, DialogStaysInsideTheWorkAreaAndListsEveryPackage) {
  const int count = GetParam();
  bool checked = false;
  RunResults(ResultsOf(count), [&](HWND dialog) {
    RECT frame{};
    GetWindowRect(dialog, &frame);
    EXPECT_TRUE(Inside(frame, WorkAreaOf(dialog)));
    const HWND list = GetDlgItem(dialog, kResultsList);
    EXPECT_EQ(ListView_GetItemCount(list), count);
    wchar_t last[64] = {};
    ListView_GetItemText(list, count - 1, 0, last, 64);
    EXPECT_EQ(std::wstring(last), L"p" + std::to_wstring(count - 1) + L".001");
    // The close button is inside the client area, not cut off.
    RECT client{};
    GetClientRect(dialog, &client);
    RECT close{};
    GetWindowRect(GetDlgItem(dialog, IDOK), &close);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&close), 2);
    EXPECT_TRUE(Inside(close, client));
    checked = true;
    EndDialog(dialog, 0);
  });
  EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResultsFit, ::testing::Values(3, 60, 300, 2000));

TEST(ResultsDialogTest, EscAndEnterCloseItAndOpenFolderSaysSo) {
  for (const WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}}) {
    SCOPED_TRACE(key);
    const ULONGLONG start = GetTickCount64();
    const bool open = RunResults(ResultsOf(3), [key](HWND dialog) {
      // As the keyboard would: the key reaches the focused control through the dialog's loop.
      const HWND focused = GetFocus();
      PostMessageW(focused != nullptr ? focused : dialog, WM_KEYDOWN, key, 0);
      PostMessageW(focused != nullptr ? focused : dialog, WM_KEYUP, key, 0);
      // A dialog that does not close ends the test anyway.
      SetTimer(dialog, 2, 5000, [](HWND window, UINT, UINT_PTR, DWORD) { EndDialog(window, 0); });
    });
    EXPECT_FALSE(open);
    EXPECT_LT(GetTickCount64() - start, 4000u) << "the key did not close the dialog";
  }
  EXPECT_TRUE(RunResults(ResultsOf(3), [](HWND dialog) {
    SendMessageW(GetDlgItem(dialog, kResultsOpenFolder), BM_CLICK, 0, 0);
  }));
  form::BatchResults noFolder = ResultsOf(3);
  noFolder.folder.reset();
  RunResults(noFolder, [](HWND dialog) {
    EXPECT_EQ(GetDlgItem(dialog, kResultsOpenFolder), nullptr);
    EndDialog(dialog, 0);
  });
}

// The box opens with the window's filter, shows the chosen row's whole
// text under the list, and "只看失败" hides the other rows from the list
// alone: the copy holds every row.
TEST(ResultsDialogTest, FilterShowsTheFailuresAndTheChosenRowsWholeText) {
  form::BatchResults results = ResultsOf(4);
  results.rows[0].result = "失败";
  results.kinds = {form::RowKind::Failed, form::RowKind::Warned, form::RowKind::Done, form::RowKind::Done};
  results.details = {"p0.001：失败\n文件已损坏", "p1.001：有警告\n警告一\n警告二", "p2", "p3"};
  results.failuresOnly = true;
  RunResults(results, [&](HWND dialog) {
    const HWND list = GetDlgItem(dialog, kResultsList);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kResultsFilter), BST_CHECKED);
    EXPECT_EQ(ListView_GetItemCount(list), 1);
    wchar_t text[256] = {};
    GetDlgItemTextW(dialog, kResultsDetails, text, 256);
    EXPECT_EQ(std::wstring(text), L"p0.001：失败\r\n文件已损坏");
    SendMessageW(GetDlgItem(dialog, kResultsFilter), BM_CLICK, 0, 0);
    EXPECT_EQ(ListView_GetItemCount(list), 4);
    ListView_SetItemState(list, 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    GetDlgItemTextW(dialog, kResultsDetails, text, 256);
    EXPECT_EQ(std::wstring(text), L"p1.001：有警告\r\n警告一\r\n警告二");
    wchar_t cell[64] = {};
    ListView_GetItemText(list, 3, 0, cell, 64);
    EXPECT_EQ(std::wstring(cell), L"p3.001");
    // The details and the filter lie between the list and the buttons, inside the client area.
    RECT listRect{}, detailsRect{}, closeRect{}, client{};
    GetWindowRect(list, &listRect);
    GetWindowRect(GetDlgItem(dialog, kResultsDetails), &detailsRect);
    GetWindowRect(GetDlgItem(dialog, IDOK), &closeRect);
    EXPECT_LE(listRect.bottom, detailsRect.top);
    EXPECT_LE(detailsRect.bottom, closeRect.top);
    GetClientRect(dialog, &client);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&closeRect), 2);
    EXPECT_LE(closeRect.bottom, client.bottom);
    EXPECT_GT(detailsRect.bottom - detailsRect.top, 40);
    EndDialog(dialog, 0);
  });
}

// A shown window whose folder dialog answers from a queue.
struct Fixture {
  std::deque<std::wstring> folderAnswers;
  std::vector<std::wstring> folderDialogs;
  std::wstring storedOutput;
  std::vector<std::wstring> writtenOutputs;
  std::vector<form::BatchResults> batches;
  std::deque<std::vector<std::wstring>> answers;
  MainWindow form;

  Fixture() : form(Services()) { form.ShowCentred(); }
  FormServices Services() {
    FormServices services;
    services.askOpenFileNames = [this](HWND, const std::wstring&, const std::wstring&, bool) {
      std::vector<std::wstring> answer = answers.empty() ? std::vector<std::wstring>() : answers.front();
      if (!answers.empty()) answers.pop_front();
      return answer;
    };
    services.askFolder = [this](HWND, const std::wstring& start) {
      folderDialogs.push_back(start);
      std::wstring answer = folderAnswers.empty() ? std::wstring() : folderAnswers.front();
      if (!folderAnswers.empty()) folderAnswers.pop_front();
      return answer;
    };
    services.showBatchResults = [this](HWND, const form::BatchResults& results) {
      batches.push_back(results);
      return false;
    };
    services.readOutputFolder = [this] { return storedOutput; };
    services.writeOutputFolder = [this](const std::wstring& folder) { writtenOutputs.push_back(folder); };
    return services;
  }
  void Settle() { ASSERT_TRUE(PumpUntil([this] { return !form.Working(); })); }
};

TEST(OutputRowTest, ToggleAndButtonChooseTheFolderThatIsRememberedAndUsed) {
  TempDir dir;
  for (const char* name : {"a", "b"}) {
    testing::WriteFile(dir.path() / (std::string(name) + ".001"),
                       testing::BuildPackage({{std::string(name) + ".SET", ToBytes(name)}}));
  }
  Fixture f;
  EXPECT_FALSE(f.form.outputToggle.Checked());
  // Ticked, the dialog cancelled: cleared again.
  f.form.outputToggle.Click();
  EXPECT_EQ(f.folderDialogs.size(), 1u);
  EXPECT_FALSE(f.form.outputToggle.Checked());
  const fs::path out = dir.path() / fs::path(u8"输出") / "U";
  f.folderAnswers.push_back(out.wstring());
  f.form.outputButton.Click();
  EXPECT_TRUE(f.form.outputToggle.Checked());
  EXPECT_EQ(f.form.State().outputFolder, out);
  // The box may show the folder elided; its last part stays in sight.
  EXPECT_EQ(f.form.outputBox.Text().substr(f.form.outputBox.Text().size() - 2), L"\\U");
  EXPECT_EQ(f.writtenOutputs, std::vector<std::wstring>{out.wstring()});
  f.answers.push_back({(dir.path() / "a.001").wstring(), (dir.path() / "b.001").wstring()});
  f.form.browseButton.Click();
  f.Settle();
  f.form.convertButton.Click();
  f.Settle();
  ASSERT_EQ(f.batches.size(), 1u);
  EXPECT_EQ(f.batches[0].headline, "共 2 个包：2 个完成");
  EXPECT_EQ(testing::ReadFile(out / "a.set"), ToBytes("a"));
  EXPECT_FALSE(fs::exists(dir.path() / "a.set"));
  f.form.outputToggle.Click();
  EXPECT_FALSE(f.form.outputToggle.Checked());
  EXPECT_EQ(f.form.outputBox.Text(), L"各包所在的文件夹");
  EXPECT_EQ(f.writtenOutputs.back(), L"");
}

TEST(MainWindowPaintTest, MaximizedAndRestoredEveryControlIsPlacedAndVisible) {
  Fixture f;
  const UINT dpi = WindowDpi(f.form.Handle());
  EXPECT_NE(GetClassLongW(f.form.Handle(), GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW), 0u);
  // The group box lies under the check boxes in its area.
  EXPECT_EQ(GetWindow(f.form.tablesGroup.Handle(), GW_HWNDNEXT), nullptr) << "last in the z-order";
  for (const int show : {SW_MAXIMIZE, SW_RESTORE, SW_MAXIMIZE}) {
    SCOPED_TRACE(show);
    ShowWindow(f.form.Handle(), show);
    PumpFor(300);
    RECT client{};
    GetClientRect(f.form.Handle(), &client);
    const int width = MulDiv(client.right, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi));
    const int height = MulDiv(client.bottom, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi));
    const std::pair<const Window*, form::FormPart> parts[] = {{&f.form.convertButton, form::FormPart::Convert},
                                                              {&f.form.browseButton, form::FormPart::Browse},
                                                              {&f.form.statusLabel, form::FormPart::StatusLine},
                                                              {&f.form.outputButton, form::FormPart::OutputChoose}};
    for (const auto& [control, part] : parts) {
      const form::FormRect expected = form::PlaceOf(part, width, height);
      RECT rect{};
      GetWindowRect(control->Handle(), &rect);
      MapWindowPoints(nullptr, f.form.Handle(), reinterpret_cast<POINT*>(&rect), 2);
      EXPECT_EQ(rect.left, Scale(expected.left, dpi));
      EXPECT_EQ(rect.top, Scale(expected.top, dpi));
      EXPECT_TRUE(control->Visible());
      EXPECT_TRUE(Inside(rect, client));
      // Nothing is left waiting to be painted once the window has settled.
      EXPECT_FALSE(GetUpdateRect(control->Handle(), nullptr, FALSE));
    }
    // Inside the group box, right of the check boxes: the form's colour,
    // never an area left unpainted.
    const form::FormRect group = form::PlaceOf(form::FormPart::TablesGroup, width, height);
    POINT inside{Scale(group.left + group.width - 24, dpi), Scale(group.top + 50, dpi)};
    ClientToScreen(f.form.Handle(), &inside);
    const HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetPixel(screen, inside.x, inside.y), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(nullptr, screen);
  }
}

// Moved to a monitor of another DPI: fonts and places follow the new DPI at once.
TEST(MainWindowPaintTest, DpiChangeScalesFontsAndPlaces) {
  Fixture f;
  const UINT dpi = WindowDpi(f.form.Handle()) == 144 ? 96 : 144;
  RECT frame{0, 0, Scale(form::kClientWidth, dpi), Scale(form::kClientHeight, dpi)};
  AdjustFrame(frame, WS_OVERLAPPEDWINDOW, dpi);
  OffsetRect(&frame, 10 - frame.left, 10 - frame.top);
  f.form.Send(WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
  PumpFor(200);
  RECT client{};
  GetClientRect(f.form.Handle(), &client);
  const int width = MulDiv(client.right, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi));
  const int height = MulDiv(client.bottom, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi));
  const form::FormRect expected = form::PlaceOf(form::FormPart::OutputChoose, width, height);
  RECT rect{};
  GetWindowRect(f.form.outputButton.Handle(), &rect);
  MapWindowPoints(nullptr, f.form.Handle(), reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, Scale(expected.left, dpi));
  EXPECT_EQ(rect.top, Scale(expected.top, dpi));
  EXPECT_EQ(rect.bottom - rect.top, Scale(expected.height, dpi));
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(f.form.outputToggle.Send(WM_GETFONT)), sizeof font, &font);
  EXPECT_EQ(font.lfHeight, -Scale(11, dpi));
}

TEST(PathBoxTest, LongPathShowsItsFileName) {
  Fixture f;
  std::wstring folder = L"C:";
  for (int i = 0; i < 4; ++i) folder += L"\\很长的文件夹名称";
  const std::wstring path = folder + L"\\花样甲.001";
  f.answers.push_back({path});
  f.form.browseButton.Click();
  f.Settle();
  const std::wstring shown = f.form.pathBox.Text();
  EXPECT_NE(shown, path);
  EXPECT_EQ(shown.substr(shown.size() - 8), L"\\花样甲.001") << Utf8(shown);
  EXPECT_NE(shown.find(L"…"), std::wstring::npos) << Utf8(shown);
  EXPECT_EQ(f.form.State().Path(), fs::path(path)) << "the model keeps the whole path";
  // The whole path is the box's tooltip.
  wchar_t tip[1024] = {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = f.form.Handle();
  tool.uId = reinterpret_cast<UINT_PTR>(f.form.pathBox.Handle());
  tool.lpszText = tip;
  f.form.pathTip.Send(TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
  EXPECT_EQ(std::wstring(tip), path);
  // Maximized, the whole path fits.
  ShowWindow(f.form.Handle(), SW_MAXIMIZE);
  PumpFor(300);
  EXPECT_EQ(f.form.pathBox.Text(), path);
}

}  // namespace
}  // namespace changetocon::win
