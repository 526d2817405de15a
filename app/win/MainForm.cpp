/*
 * Builds the main window from Win32 controls and links it with a model: clicks, ticks and dropped
 * files go to the model, and state comes back through Show. The constructor creates the window,
 * then its controls, lays them out and makes the model last; until then commands and drops are
 * ignored. Layout derives fonts, positions and the window's size from 96 DPI values, and runs
 * again when the DPI changes. OnMessage receives what Windows sends and hands on to TopWindow what
 * it does not finish itself.
 */
#include "MainForm.h"

#include <shellapi.h>

#include <vector>

#include "Text.h"
#include "model/WindowCaption.h"

namespace changetocon::win {

// The window whose destruction ends the message loop; see WM_DESTROY. Another TForm1 can be
// destroyed without quitting the program.
TForm1* Form1 = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
constexpr int kClientWidth = 407;
constexpr int kClientHeight = 260;
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;

// Layout finds the controls by these ids and OnCommand tells clicks apart by them, so they have to
// be unique within the window.
enum ControlId : int {
  kButton1 = 101,
  kButton2,
  kLabel1,
  kDecode,
  kEdit1,
  kButton3,
  kGroupBox1,
  kCheckBoxWithParaDumu,
  kCheckBoxWithParaSpeed,
  kLabelRes,
};

// Where each control sits, in client pixels at 96 DPI. The check boxes
// sit in GroupBox1 at 16,24 and 135,24; Win32 group boxes do not pass on
// their children's clicks, so they are the window's children, placed there.
struct Placement {
  int id;
  int left, top, width, height;
  enum class Face { Form, Label, Bold } face = Face::Form;
};
// The group's corner, added to the check boxes' offsets: they land at 16 + 16 = 32 and 16 + 135 =
// 151 across, both at 99 + 24 = 123 down. Moving the group here moves them with it.
constexpr int kGroupLeft = 16;
constexpr int kGroupTop = 99;
// A control left out of this table gets no position and no font from Layout. The order of the rows
// has no effect on the tab order.
constexpr Placement kPlacements[] = {
    {kButton1, 332, 207, 75, 25},
    {kButton2, 332, 176, 75, 25},
    {kLabel1, 16, 31, 84, 14, Placement::Face::Label},
    {kDecode, 151, 217, 75, 25},
    {kEdit1, 16, 63, 289, 21},
    {kButton3, 311, 61, 82, 25},
    {kGroupBox1, kGroupLeft, kGroupTop, 377, 71},
    {kCheckBoxWithParaDumu, kGroupLeft + 16, kGroupTop + 24, 97, 17},
    {kCheckBoxWithParaSpeed, kGroupLeft + 135, kGroupTop + 24, 97, 17},
    {kLabelRes, 280, 32, 52, 13, Placement::Face::Bold},
};

Font MakeFont(int pixelHeight, bool bold, UINT dpi) {
  LOGFONTW face{};
  // A negative height asks for the height of the characters themselves; a positive one would count
  // the internal leading too and give smaller letters.
  face.lfHeight = -Scale(pixelHeight, dpi);
  face.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  face.lfCharSet = DEFAULT_CHARSET;
  face.lfQuality = CLEARTYPE_QUALITY;
  lstrcpynW(face.lfFaceName, L"Tahoma", LF_FACESIZE);
  return Font(CreateFontIndirectW(&face));
}

// The dialog's filter: "001" naming "*.001", each ending in a zero, and a closing zero.
std::wstring PackageFilter() {
  std::wstring filter = Wide(form::kPackageFilterName);
  filter.push_back(L'\0');
  filter += Wide(form::kPackagePattern);
  filter.push_back(L'\0');
  return filter;
}

}  // namespace

TForm1::TForm1(FormServices services) : services_(std::move(services)) {
  Create(kClassName, kWindowStyle, 0);
  BuildComponents();
  SetText(Wide(form::WindowCaption()));
  DragAcceptFiles(handle_, TRUE);
  Layout(WindowDpi(handle_));
  // Made last, so that calls it makes on the view find the controls in place.
  model_.emplace(static_cast<form::FormView&>(*this));
  // Hidden buttons take no focus: the first control to hold it is the convert button.
  focus_ = Decode.Handle();
}

void TForm1::BuildComponents() {
  // Created in tab order: Win32 walks the tab stops in the order the
  // controls were made.
  constexpr DWORD visible = WS_VISIBLE;
  // Without WS_VISIBLE these two are created hidden, and Tab passes over hidden controls.
  Button1 = Button(handle_, L"BUTTON", L"Decode", BS_PUSHBUTTON | WS_TABSTOP, kButton1);
  Button2 = Button(handle_, L"BUTTON", L"Button2", BS_PUSHBUTTON | WS_TABSTOP, kButton2);
  Decode = Button(handle_, L"BUTTON", L"转换", visible | BS_PUSHBUTTON | WS_TABSTOP, kDecode);
  // Read-only, so the user can select and copy the path but not type one; Show fills it in.
  Edit1 = Control(handle_, L"EDIT", L"", visible | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, kEdit1,
                  WS_EX_CLIENTEDGE);
  Button3 = Button(handle_, L"BUTTON", L"浏览", visible | BS_PUSHBUTTON | WS_TABSTOP, kButton3);
  GroupBox1 = Button(handle_, L"BUTTON", L"输出参数", visible | BS_GROUPBOX, kGroupBox1);
  CheckBoxWithParaDumu =
      Button(handle_, L"BUTTON", L"度目", visible | BS_AUTOCHECKBOX | WS_TABSTOP, kCheckBoxWithParaDumu);
  CheckBoxWithParaSpeed =
      Button(handle_, L"BUTTON", L"速度", visible | BS_AUTOCHECKBOX | WS_TABSTOP, kCheckBoxWithParaSpeed);
  Label1 = Control(handle_, L"STATIC", L"选择转换的文件", visible | SS_LEFT | SS_NOPREFIX, kLabel1);
  // Never made visible.
  LabelRes = Control(handle_, L"STATIC", L"", SS_LEFT | SS_NOPREFIX, kLabelRes);
}

// Needs the controls to exist already. The fonts are kept in members because a control merely
// borrows the handle it is given with WM_SETFONT and goes on drawing with it.
void TForm1::Layout(UINT dpi) {
  font_ = MakeFont(11, false, dpi);
  labelFont_ = MakeFont(12, false, dpi);
  boldFont_ = MakeFont(11, true, dpi);
  Send(WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  for (const Placement& placement : kPlacements) {
    const Window control(GetDlgItem(handle_, placement.id));
    control.Place(Scale(placement.left, dpi), Scale(placement.top, dpi), Scale(placement.width, dpi),
                  Scale(placement.height, dpi));
    switch (placement.face) {
      case Placement::Face::Form:
        control.SetFont(font_.get());
        break;
      case Placement::Face::Label:
        control.SetFont(labelFont_.get());
        break;
      case Placement::Face::Bold:
        control.SetFont(boldFont_.get());
        break;
    }
  }
  // The client area is the form's size; the frame around it is the system's.
  RECT frame{0, 0, Scale(kClientWidth, dpi), Scale(kClientHeight, dpi)};
  // The frame grows outwards from 0,0, so left and top can turn negative. If the sides become -8
  // and 415, the width is 415 - -8 = 423.
  AdjustFrame(frame, kWindowStyle, dpi);
  SetWindowPos(handle_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm1::ShowCentred(int showCommand) {
  RECT frame{};
  GetWindowRect(handle_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // Centres within the work area, which leaves out the taskbar. In a work area 1920 wide, a window
  // 423 wide starts (1920 - 423) / 2 = 748 from its left edge; that edge is added because a
  // monitor need not begin at 0. Done before showing, so the window does not jump.
  SetWindowPos(handle_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(handle_, showCommand);
  UpdateWindow(handle_);
}

void TForm1::Show(const form::FormState& state) {
  const std::wstring path = state.path.wstring();
  // Setting the text again would reset the box's selection and scroll position, so an unchanged
  // path is left alone.
  if (Edit1.Text() != path) Edit1.SetText(path);
  LabelRes.SetText(Wide(state.status));
  CheckBoxWithParaDumu.SetChecked(state.convertStitch);
  CheckBoxWithParaSpeed.SetChecked(state.convertSpeed);
  // Changes the cursor at once when the busy state flips, without waiting for the mouse to move.
  // WM_SETCURSOR keeps the wait cursor from then on.
  if (state.busy != busyCursor_) {
    busyCursor_ = state.busy;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(busyCursor_ ? 32514 : 32512)));  // IDC_WAIT, IDC_ARROW
  }
}

std::optional<std::filesystem::path> TForm1::AskPackage() {
  std::optional<std::wstring> chosen = services_.askOpenFileName(handle_, PackageFilter());
  if (!chosen) return std::nullopt;
  return std::filesystem::path(std::move(*chosen));
}

void TForm1::ShowMessage(std::string_view caption, std::string_view text) {
  services_.showMessage(handle_, Wide(caption), Wide(text));
}

void TForm1::Button1Click() { model_->Unpack(); }

void TForm1::Button2Click() { model_->BrowseAndForget(); }

void TForm1::Button3Click() { model_->Browse(); }

void TForm1::DecodeClick() { model_->Convert(); }

void TForm1::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case kButton1:
      Button1Click();
      break;
    case kButton2:
      Button2Click();
      break;
    case kButton3:
      Button3Click();
      break;
    case kDecode:
      DecodeClick();
      break;
    case kCheckBoxWithParaDumu:
      // An automatic check box has already switched itself when its click arrives, so this reads
      // the new state.
      model_->SetConvertStitch(CheckBoxWithParaDumu.Checked());
      break;
    case kCheckBoxWithParaSpeed:
      model_->SetConvertSpeed(CheckBoxWithParaSpeed.Checked());
      break;
    default:
      break;
  }
}

void TForm1::OnDropFiles(HDROP drop) {
  std::vector<std::filesystem::path> files;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // With no buffer the call gives the length without the zero. For C:\a.001 that is 8, so 9
    // characters are allocated, and the resize to the copied count drops the last again.
    std::wstring file(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    file.resize(DragQueryFileW(drop, i, file.data(), static_cast<UINT>(file.size())));
    files.emplace_back(std::move(file));
  }
  // Frees the drop's memory, so the names have to be copied out before this.
  DragFinish(drop);
  model_->Drop(files);
}

LRESULT TForm1::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // Controls can send notifications while the constructor is still creating them, before there
      // is a model to take them.
      if (model_) OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_DROPFILES:
      if (model_) OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_CTLCOLORSTATIC: {
      // The read-only path box stays white like an edit box; labels and
      // check boxes take the form's colour.
      const int colour = reinterpret_cast<HWND>(lParam) == Edit1.Handle() ? COLOR_WINDOW : COLOR_BTNFACE;
      // The colour behind the text and the brush for the rest have to match, or the text stands in
      // a patch of its own. The brush belongs to the system and is not to be deleted.
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(colour));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
    }
    case WM_SETCURSOR:
      // TRUE ends the handling here; otherwise the default handling would put back the class or
      // control cursor at the next mouse move.
      if (busyCursor_) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      // Keep the focused control across a switch to another window and back.
      if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focused = GetFocus(); focused != nullptr && IsChild(handle_, focused)) focus_ = focused;
      } else if (focus_ != nullptr) {
        // The default handling would give the focus to the window itself, so this case returns
        // without passing the message on.
        SetFocus(focus_);
      }
      return 0;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: take the size the system suggests, scale everything.
      Layout(HIWORD(wParam));
      // Layout has just set a size of its own, so the suggested rectangle is applied after it and
      // has the last word.
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      if (Form1 == this) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return TopWindow::OnMessage(message, wParam, lParam);
}

}  // namespace changetocon::win
