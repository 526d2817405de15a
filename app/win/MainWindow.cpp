#include "MainWindow.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "Text.h"
#include "app/form/ElideLine.h"
#include "app/form/FormLayout.h"
#include "app/form/ImageLimits.h"
#include "app/form/WindowCaption.h"

namespace changetocon::win {

namespace {

using form::FormPart;

constexpr wchar_t kClassName[] = L"ChangetoconMainWindow";
// Not WS_CLIPCHILDREN: a group box paints only its frame and caption, so
// the window must erase the area under it; every size change repaints the
// window first and its controls over it (PlaceControls).
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;


enum ControlId : int {
  kPathLabel = 101,
  kConvertButton,
  kPathBox,
  kBrowseButton,
  kTablesGroup,
  kStitchBox,
  kSpeedBox,
  kFactsLabel,
  kProgressBar,
  kCancelButton,
  kStatusLabel,
  kOutputToggle,
  kOutputBox,
  kOutputButton,
  kPlanLabel,
  kWorkPane,
  kPaneFilter,
  kPaneDetails,
};

// Each control's part of the form layout and its face. Win32 group boxes
// do not pass on their children's clicks, so the check boxes are the
// window's children, placed in tablesGroup's area.
struct Placement {
  int id;
  FormPart part;
  enum class Face { Form, Label } face = Face::Form;
};
constexpr Placement kPlacements[] = {
    {kPathLabel, FormPart::PathLabel, Placement::Face::Label},
    {kConvertButton, FormPart::Convert},
    {kPathBox, FormPart::PathBox},
    {kBrowseButton, FormPart::Browse},
    {kTablesGroup, FormPart::TablesGroup},
    {kStitchBox, FormPart::StitchBox},
    {kSpeedBox, FormPart::SpeedBox},
    {kFactsLabel, FormPart::Facts},
    {kPlanLabel, FormPart::PlanLine},
    {kWorkPane, FormPart::WorkPane},
    {kPaneFilter, FormPart::PaneFilter},
    {kPaneDetails, FormPart::PaneDetails},
    {kProgressBar, FormPart::Progress},
    {kCancelButton, FormPart::Cancel},
    {kOutputToggle, FormPart::OutputToggle},
    {kOutputBox, FormPart::OutputBox},
    {kOutputButton, FormPart::OutputChoose},
    {kStatusLabel, FormPart::StatusLine},
};

Font MakeFont(int pixelHeight, bool bold, UINT dpi) {
  LOGFONTW face{};
  face.lfHeight = -Scale(pixelHeight, dpi);
  face.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  face.lfCharSet = DEFAULT_CHARSET;
  face.lfQuality = CLEARTYPE_QUALITY;
  lstrcpynW(face.lfFaceName, L"Tahoma", LF_FACESIZE);
  return Font(CreateFontIndirectW(&face));
}

// The dialog's filter: "001" (in Chinese) naming "*.001", each ending in a zero, and a closing zero.
std::wstring PackageFilter(form::Language language) {
  std::wstring filter = Wide(form::Say(language, form::TextId::PackageFilterName));
  filter.push_back(L'\0');
  filter += Wide(form::kPackagePattern);
  filter.push_back(L'\0');
  return filter;
}

// Sets a control's text only when it changed: a static redrawn on every
// progress step would flicker.
void SetTextIfChanged(const Window& control, const std::wstring& text) {
  if (control.Text() != text) control.SetText(text);
}

void ShowIf(const Window& control, bool shown) {
  if (control.Visible() != shown) ShowWindow(control.Handle(), shown ? SW_SHOWNA : SW_HIDE);
}

// The window's size for the form's own client size at a DPI: the size it
// opens at, and the least it can be made.
SIZE FormFrameSize(UINT dpi) {
  RECT frame{0, 0, Scale(form::kClientWidth, dpi), Scale(form::kClientHeight, dpi)};
  AdjustFrame(frame, kWindowStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// `text` as it fits `width` pixels in `control`'s font, the names in it
// whole (ElideLine.h).
std::wstring ElidedToFit(const Window& control, int width, const std::wstring& text,
                         const std::vector<std::string>& names) {
  if (width <= 0) return text;
  const HDC dc = GetDC(control.Handle());
  const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(control.Send(WM_GETFONT)));
  const std::string shown = form::ElideLine(Utf8(text), names, [dc, width](std::string_view candidate) {
    const std::wstring wide = Wide(candidate);
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx <= width;
  });
  SelectObject(dc, old);
  ReleaseDC(control.Handle(), dc);
  return Wide(shown);
}

// The room an edit box gives its text.
int TextRoom(const Window& box) {
  RECT room{};
  box.Send(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
  return room.right - room.left;
}

void EnableIf(const Window& control, bool enabled) {
  if ((IsWindowEnabled(control.Handle()) != FALSE) != enabled) EnableWindow(control.Handle(), enabled ? TRUE : FALSE);
}

}  // namespace

void TaskQueue::Attach(HWND window) {
  const std::lock_guard lock(mutex_);
  window_ = window;
}

void TaskQueue::Detach() {
  std::deque<std::function<void()>> dropped;
  {
    const std::lock_guard lock(mutex_);
    window_ = nullptr;
    dropped.swap(tasks_);
  }
}

void TaskQueue::Add(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  if (window_ == nullptr) return;
  tasks_.push_back(std::move(task));
  PostMessageW(window_, kMessage, 0, 0);
}

void TaskQueue::RunQueued() {
  for (;;) {
    std::function<void()> task;
    {
      const std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

MainWindow::MainWindow(FormServices services, form::FormEngine engine, form::Language language)
    : services_(std::move(services)), language_(language) {
  // The progress bar's class; the others are the system's own.
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  Create(kClassName, kWindowStyle, 0);
  tasks_.Attach(handle_);
  BuildComponents();
  SetText(Wide(form::WindowCaption(language_)));
  DragAcceptFiles(handle_, TRUE);
  Layout(WindowDpi(handle_));
  // The client area is the form's size; the frame around it is the system's.
  const SIZE size = FormFrameSize(dpi_);
  SetWindowPos(handle_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  model_.emplace(static_cast<form::FormView&>(*this), std::move(engine), language_);
  if (services_.readLastFolder) {
    rememberedFolder_ = services_.readLastFolder();
    model_->RestoreLastFolder(rememberedFolder_);
  }
  if (services_.readOutputFolder) {
    rememberedOutput_ = services_.readOutputFolder();
    model_->RestoreOutputFolder(rememberedOutput_);
  }
  if (services_.readImageLimit) {
    if (const std::optional<std::uint64_t> limit = form::ImageLimitFromSetting(Utf8(services_.readImageLimit()))) {
      rememberedImageLimit_ = *limit;
      model_->SetImageLimit(*limit);
    }
  }
  // The first control to hold the focus is the convert button.
  focus_ = convertButton.Handle();
}

MainWindow::~MainWindow() {
  // What the worker still posts is dropped; the model, destroyed next, stops it.
  tasks_.Detach();
}

void MainWindow::BuildComponents() {
  // Created in tab order: Win32 walks the tab stops in the order the
  // controls were made.
  constexpr DWORD visible = WS_VISIBLE;
  const auto text = [this](form::TextId id) { return Wide(form::Say(language_, id)); };
  convertButton = Button(handle_, L"BUTTON", text(form::TextId::Convert), visible | BS_PUSHBUTTON | WS_TABSTOP,
                         kConvertButton);
  cancelButton = Button(handle_, L"BUTTON", text(form::TextId::Cancel), BS_PUSHBUTTON | WS_TABSTOP, kCancelButton);
  pathBox = Control(handle_, L"EDIT", L"", visible | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, kPathBox,
                    WS_EX_CLIENTEDGE);
  browseButton =
      Button(handle_, L"BUTTON", text(form::TextId::Browse), visible | BS_PUSHBUTTON | WS_TABSTOP, kBrowseButton);
  tablesGroup = Button(handle_, L"BUTTON", text(form::TextId::TablesGroup), visible | BS_GROUPBOX, kTablesGroup);
  stitchBox =
      Button(handle_, L"BUTTON", text(form::TextId::StitchTable), visible | BS_AUTOCHECKBOX | WS_TABSTOP, kStitchBox);
  speedBox =
      Button(handle_, L"BUTTON", text(form::TextId::SpeedTable), visible | BS_AUTOCHECKBOX | WS_TABSTOP, kSpeedBox);
  pathLabel = Control(handle_, L"STATIC", text(form::TextId::PathLabel), visible | SS_LEFT | SS_NOPREFIX, kPathLabel);
  // Paths and member names may hold '&': no prefix; long lines wrap.
  factsLabel = Control(handle_, L"STATIC", L"", visible | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, kFactsLabel);
  // SS_NOTIFY: the tooltip with the whole plan needs the label's mouse.
  planLabel = Control(handle_, L"STATIC", L"", visible | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_NOTIFY, kPlanLabel);
  // A list to read: no sorting; shown once the window is tall enough. A batch's row chosen stays marked.
  workPane = Control(handle_, WC_LISTVIEWW, L"", LVS_REPORT | LVS_NOSORTHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER, kWorkPane);
  ListView_SetExtendedListViewStyle(workPane.Handle(), LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT);
  paneFilter = Button(handle_, L"BUTTON", text(form::TextId::FailuresOnly), BS_AUTOCHECKBOX | WS_TABSTOP, kPaneFilter);
  paneDetails = Control(handle_, L"EDIT", L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                        kPaneDetails, WS_EX_CLIENTEDGE);
  paneDetails.Send(EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(text(form::TextId::DetailsHint).c_str()));
  progressBar = Control(handle_, PROGRESS_CLASSW, L"", 0, kProgressBar);
  outputToggle = Button(handle_, L"BUTTON", text(form::TextId::OutputToggle), visible | BS_AUTOCHECKBOX | WS_TABSTOP,
                        kOutputToggle);
  outputBox = Control(handle_, L"EDIT", L"", visible | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, kOutputBox,
                      WS_EX_CLIENTEDGE);
  outputButton =
      Button(handle_, L"BUTTON", text(form::TextId::OutputChoose), visible | BS_PUSHBUTTON | WS_TABSTOP, kOutputButton);
  statusLabel = Control(handle_, L"STATIC", L"", visible | SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kStatusLabel);
  // The group box lies under the check boxes in its area: last in the
  // z-order, it is painted before them. It takes no focus, so the tab
  // order stays as made.
  SetWindowPos(tablesGroup.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // One tooltip for both path boxes: the whole path when the box shows it elided.
  pathTip = Window(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, handle_, nullptr,
                                   GetModuleHandleW(nullptr), nullptr));
  for (const Window* box : {&static_cast<const Window&>(pathBox), &static_cast<const Window&>(outputBox),
                            &static_cast<const Window&>(planLabel)}) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = handle_;
    tool.uId = reinterpret_cast<UINT_PTR>(box->Handle());
    tool.lpszText = const_cast<wchar_t*>(L"");
    pathTip.Send(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The plan's tip holds a line per file: a width makes it break at "\n".
  pathTip.Send(TTM_SETMAXTIPWIDTH, 0, 1200);
}

void MainWindow::ShowPathBoxes() {
  const struct {
    const Window& box;
    const std::wstring& text;
    const std::vector<std::string>& names;
    std::wstring& tip;
  } boxes[] = {{pathBox, pathText_, pathNames_, pathTipText_}, {outputBox, outputText_, outputNames_, outputTipText_}};
  for (const auto& [box, text, names, tip] : boxes) {
    const std::wstring shown = ElidedToFit(box, TextRoom(box), text, names);
    SetTextIfChanged(box, shown);
    const std::wstring wanted = shown == text ? std::wstring() : text;
    if (wanted == tip || pathTip.Handle() == nullptr) continue;
    tip = wanted;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = handle_;
    tool.uId = reinterpret_cast<UINT_PTR>(box.Handle());
    tool.lpszText = tip.data();
    pathTip.Send(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
}

void MainWindow::ShowStatusLine() {
  RECT room{};
  GetClientRect(statusLabel.Handle(), &room);
  SetTextIfChanged(statusLabel, ElidedToFit(statusLabel, room.right - room.left, Wide(statusLine_), statusNames_));
}

void MainWindow::Layout(UINT dpi) {
  dpi_ = dpi;
  font_ = MakeFont(11, false, dpi);
  labelFont_ = MakeFont(12, false, dpi);
  Send(WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
  for (const Placement& placement : kPlacements) {
    const Window control(GetDlgItem(handle_, placement.id));
    switch (placement.face) {
      case Placement::Face::Form:
        control.SetFont(font_.get());
        break;
      case Placement::Face::Label:
        control.SetFont(labelFont_.get());
        break;
    }
  }
  PlaceControls();
}

void MainWindow::PlaceControls() {
  RECT client{};
  GetClientRect(handle_, &client);
  // The layout speaks 96-DPI pixels; a minimised window keeps its places.
  if (client.right == 0 || client.bottom == 0) return;
  const int width = MulDiv(client.right, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi_));
  const int height = MulDiv(client.bottom, USER_DEFAULT_SCREEN_DPI, static_cast<int>(dpi_));
  // All controls move at once, then the whole client area and every
  // control is painted afresh.
  HDWP moves = BeginDeferWindowPos(static_cast<int>(std::size(kPlacements)));
  for (const Placement& placement : kPlacements) {
    const form::FormRect rect = form::PlaceOf(placement.part, width, height, shownBatch_ != nullptr);
    const HWND control = GetDlgItem(handle_, placement.id);
    if (moves != nullptr) {
      moves = DeferWindowPos(moves, control, nullptr, Scale(rect.left, dpi_), Scale(rect.top, dpi_),
                             Scale(rect.width, dpi_), Scale(rect.height, dpi_),
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    } else {
      Window(control).Place(Scale(rect.left, dpi_), Scale(rect.top, dpi_), Scale(rect.width, dpi_),
                            Scale(rect.height, dpi_));
    }
  }
  if (moves != nullptr) EndDeferWindowPos(moves);
  const bool paneShown = form::WorkPaneShown(width, height);
  ShowIf(workPane, paneShown);
  ShowIf(paneFilter, paneShown && shownBatch_ != nullptr);
  ShowIf(paneDetails, paneShown && shownBatch_ != nullptr);
  ShowPathBoxes();
  ShowStatusLine();
  // Erased and painted now, window first and then its controls: no old
  // text stays behind and no control waits for the focus to be drawn.
  RedrawWindow(handle_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME | RDW_ERASENOW | RDW_UPDATENOW);
}

void MainWindow::ShowCentred(int showCommand) {
  RECT frame{};
  GetWindowRect(handle_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(handle_, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(handle_, showCommand);
  UpdateWindow(handle_);
}

void MainWindow::Open(std::span<const std::filesystem::path> arguments) { model_->OpenCommandLine(arguments); }

void MainWindow::Open(const std::vector<std::filesystem::path>& packages, bool convertAtOnce) {
  model_->Open(packages, convertAtOnce);
}

void MainWindow::Show(const form::FormState& state) {
  pathText_ = state.packages.size() == 1 ? state.packages.front().wstring() : Wide(state.selectionText);
  pathNames_.clear();
  if (state.packages.size() == 1) {
    pathNames_.push_back(Utf8(pathText_));
  } else {
    for (const std::filesystem::path& package : state.packages) pathNames_.push_back(Utf8(package.filename().wstring()));
  }
  outputText_ = Wide(state.outputText);
  outputNames_ = {state.outputText};
  ShowPathBoxes();
  outputToggle.SetChecked(!state.outputFolder.empty());
  SetTextIfChanged(factsLabel, Wide(state.facts));
  ShowPlan(state);
  statusLine_ = state.statusLine;
  statusNames_ = state.statusNames;
  ShowStatusLine();
  stitchBox.SetChecked(state.convertStitch);
  speedBox.SetChecked(state.convertSpeed);

  // While a command runs only cancel is offered; the rest waits for it.
  for (const Window* command : std::initializer_list<const Window*>{&convertButton, &pathBox, &browseButton, &stitchBox,
                                &speedBox, &outputToggle, &outputBox, &outputButton}) {
    EnableIf(*command, !state.busy);
  }
  ShowIf(cancelButton, state.busy);
  EnableIf(cancelButton, state.busy && !state.cancelling);
  ShowIf(progressBar, state.progressVisible);
  progressBar.Send(PBM_SETPOS, static_cast<WPARAM>(state.progressPercent));
  MoveFocusOffDisabled(state.busy);

  if (state.busy != busyCursor_) {
    busyCursor_ = state.busy;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(busyCursor_ ? 32514 : 32512)));  // IDC_WAIT, IDC_ARROW
  }
  if (state.outputFolder != rememberedOutput_) {
    rememberedOutput_ = state.outputFolder;
    if (services_.writeOutputFolder) services_.writeOutputFolder(rememberedOutput_.wstring());
  }
  if (state.imageLimit != rememberedImageLimit_) {
    rememberedImageLimit_ = state.imageLimit;
    if (services_.writeImageLimit) services_.writeImageLimit(Wide(form::ImageLimitSetting(rememberedImageLimit_)));
  }
  if (services_.showTaskbarProgress) services_.showTaskbarProgress(handle_, state.taskbar, state.progressPercent);
  if (!state.lastFolder.empty() && state.lastFolder != rememberedFolder_) {
    rememberedFolder_ = state.lastFolder;
    if (services_.writeLastFolder) services_.writeLastFolder(rememberedFolder_.wstring());
  }
}

void MainWindow::MoveFocusOffDisabled(bool busy) {
  // A disabled or hidden control cannot keep the focus: it goes to cancel
  // while busy and back to convert afterwards.
  const HWND focused = GetFocus();
  if (focused != nullptr && IsChild(handle_, focused) == FALSE) return;
  if (focused == nullptr || IsWindowEnabled(focused) == FALSE || IsWindowVisible(focused) == FALSE) {
    const HWND next = busy ? cancelButton.Handle() : convertButton.Handle();
    if (GetActiveWindow() == handle_ && IsWindowEnabled(next) != FALSE) SetFocus(next);
    focus_ = next;
  }
}

void MainWindow::ShowPlan(const form::FormState& state) {
  SetTextIfChanged(planLabel, Wide(state.batch ? state.batchLine : state.planLine));
  planBlocked_ = state.batch ? state.batch->CountOf(form::RowKind::Failed) > 0 : state.planBlocked;
  InvalidateRect(planLabel.Handle(), nullptr, TRUE);
  if (const std::wstring tip = Wide(state.batch ? state.batchTip : state.planText);
      tip != planTipText_ && pathTip.Handle() != nullptr) {
    planTipText_ = tip;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = handle_;
    tool.uId = reinterpret_cast<UINT_PTR>(planLabel.Handle());
    tool.lpszText = const_cast<wchar_t*>(planTipText_.c_str());
    pathTip.Send(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  if (state.batch || shownBatch_) {
    ShowBatchList(state);
    return;
  }
  if (shownPane_ == state.workPane) return;
  shownPane_ = state.workPane;
  FillPlanList();
}

void MainWindow::FillPlanList() {
  const HWND list = workPane.Handle();
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  while (ListView_DeleteColumn(list, 0)) {
  }
  // Each column as wide as its widest cell or its header; the last, the note, takes the rest.
  const auto widthOf = [list](const std::wstring& text) { return ListView_GetStringWidth(list, text.c_str()); };
  const std::size_t columns = shownPane_.columns.size();
  std::vector<int> widths(columns, 0);
  for (std::size_t c = 0; c < columns; ++c) widths[c] = widthOf(Wide(shownPane_.columns[c]));
  for (const auto& row : shownPane_.rows) {
    for (std::size_t c = 0; c < columns && c < row.size(); ++c) widths[c] = std::max(widths[c], widthOf(Wide(row[c])));
  }
  for (std::size_t c = 0; c < columns; ++c) {
    std::wstring header = Wide(shownPane_.columns[c]);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = header.data();
    column.cx = widths[c] + Scale(c + 1 == columns ? 160 : 16, dpi_);
    ListView_InsertColumn(list, static_cast<int>(c), &column);
  }
  for (std::size_t r = 0; r < shownPane_.rows.size(); ++r) {
    const auto& row = shownPane_.rows[r];
    for (std::size_t c = 0; c < columns && c < row.size(); ++c) {
      std::wstring cell = Wide(row[c]);
      if (c == 0) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(r);
        item.pszText = cell.data();
        ListView_InsertItem(list, &item);
      } else {
        ListView_SetItemText(list, static_cast<int>(r), static_cast<int>(c), cell.data());
      }
    }
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void MainWindow::ShowBatchList(const form::FormState& state) {
  paneFilter.SetChecked(state.failuresOnly);
  const bool refill = state.batch != shownBatch_ || state.failuresOnly != shownFailuresOnly_ ||
                      state.batchRows < shownBatchRows_;
  if (!refill && state.batchRows == shownBatchRows_) return;
  const HWND list = workPane.Handle();
  if (!refill) {
    // Only the new rows, each at its place: the list is never built again for a package.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (std::size_t index = shownBatchRows_; index < state.batchRows; ++index) {
      if (shownBatch_->Shown(index, shownFailuresOnly_))
        InsertBatchRow(index, static_cast<int>(shownBatch_->PlaceOf(index, shownFailuresOnly_)));
    }
    shownBatchRows_ = state.batchRows;
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    return;
  }
  const bool modeChanged = (state.batch == nullptr) != (shownBatch_ == nullptr);
  shownBatch_ = state.batch;
  shownFailuresOnly_ = state.failuresOnly;
  shownBatchRows_ = 0;
  SetTextIfChanged(paneDetails, L"");
  if (modeChanged) PlaceControls();
  if (!shownBatch_) {
    // The plan comes back, in its own columns.
    shownPane_ = state.workPane;
    FillPlanList();
    return;
  }
  shownPane_ = {};
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  ListView_DeleteAllItems(list);
  while (ListView_DeleteColumn(list, 0)) {
  }
  int resultWidth = Scale(64, dpi_);
  for (const form::TextId outcome : {form::TextId::OutcomeDone, form::TextId::OutcomeWarnings, form::TextId::OutcomeFailed,
                                     form::TextId::OutcomeCancelled, form::TextId::OutcomeNotStarted}) {
    resultWidth = std::max(resultWidth, ListView_GetStringWidth(list, Wide(form::Say(language_, outcome)).c_str()) +
                                            Scale(16, dpi_));
  }
  const form::TextId headers[] = {form::TextId::ResultsPackageColumn, form::TextId::ResultsResultColumn,
                                  form::TextId::ResultsDetailColumn};
  const int widths[] = {Scale(150, dpi_), resultWidth, Scale(400, dpi_)};
  for (int c = 0; c < 3; ++c) {
    std::wstring header = Wide(form::Say(language_, headers[c]));
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.pszText = header.data();
    column.cx = widths[c];
    ListView_InsertColumn(list, c, &column);
  }
  // The reason takes the rest of the list's width, room kept for the scroll bar that
  // the rows bring; a longer one shows whole in its tip and under the list.
  RECT room{};
  GetClientRect(list, &room);
  const int rest = room.right - widths[0] - widths[1] - GetSystemMetrics(SM_CXVSCROLL) * static_cast<int>(dpi_) / 96;
  ListView_SetColumnWidth(list, 2, std::max(rest, Scale(200, dpi_)));
  int place = 0;
  for (const std::size_t index : shownBatch_->ShownOrder(shownFailuresOnly_)) {
    if (index < state.batchRows) InsertBatchRow(index, place++);
  }
  shownBatchRows_ = state.batchRows;
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void MainWindow::InsertBatchRow(std::size_t index, int place) {
  const form::BatchListRow& row = shownBatch_->Rows()[index];
  const HWND list = workPane.Handle();
  std::wstring cells[] = {Wide(row.row.package), Wide(row.row.result), Wide(row.row.detail)};
  std::replace(cells[2].begin(), cells[2].end(), L'\n', L' ');
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = place;
  item.pszText = cells[0].data();
  item.lParam = static_cast<LPARAM>(index);
  const int at = ListView_InsertItem(list, &item);
  ListView_SetItemText(list, at, 1, cells[1].data());
  ListView_SetItemText(list, at, 2, cells[2].data());
}

void MainWindow::ShowRowDetails() {
  const HWND list = workPane.Handle();
  const int selected = ListView_GetNextItem(list, -1, LVNI_SELECTED);
  if (!shownBatch_ || selected < 0) {
    SetTextIfChanged(paneDetails, L"");
    return;
  }
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = selected;
  ListView_GetItem(list, &item);
  const std::size_t index = static_cast<std::size_t>(item.lParam);
  if (index >= shownBatch_->Size()) return;
  SetTextIfChanged(paneDetails, CrLfLines(Wide(shownBatch_->Rows()[index].details)));
}

std::vector<std::filesystem::path> MainWindow::AskPackages(const std::filesystem::path& startFolder, bool several) {
  if (!services_.askOpenFileNames) return {};
  std::vector<std::filesystem::path> chosen;
  for (std::wstring& file : services_.askOpenFileNames(handle_, PackageFilter(language_), startFolder.wstring(), several)) {
    chosen.emplace_back(std::move(file));
  }
  if (!several && chosen.size() > 1) chosen.resize(1);
  return chosen;
}

bool MainWindow::ShowMessage(const form::Message& message) {
  if (!services_.showMessage) return false;
  return services_.showMessage(handle_, MessageBoxText{.caption = Wide(message.caption),
                                                       .text = Wide(message.text),
                                                       .details = Wide(message.details),
                                                       .icon = message.icon,
                                                       .offerFolder = message.folder.has_value(),
                                                       .language = message.language});
}

bool MainWindow::ShowBatchResults(const form::BatchResults& results) {
  return services_.showBatchResults && services_.showBatchResults(handle_, results);
}

std::optional<std::filesystem::path> MainWindow::AskFolder(const std::filesystem::path& startFolder) {
  if (!services_.askFolder) return std::nullopt;
  std::wstring chosen = services_.askFolder(handle_, startFolder.wstring());
  if (chosen.empty()) return std::nullopt;
  return std::filesystem::path(std::move(chosen));
}

std::optional<form::FolderNotOpened> MainWindow::OpenFolder(const std::filesystem::path& folder) {
  if (!services_.openFolder) return std::nullopt;
  return services_.openFolder(handle_, folder.wstring());
}

void MainWindow::OnContextMenu(POINT at) {
  if (!services_.askImageLimit) return;
  if (at.x == -1 && at.y == -1) {
    at = {0, 0};
    ClientToScreen(handle_, &at);
  }
  if (const std::optional<std::uint64_t> limit = services_.askImageLimit(handle_, at, State().imageLimit, language_))
    model_->SetImageLimit(*limit);
}

void MainWindow::Post(std::function<void()> task) { tasks_.Add(std::move(task)); }

void MainWindow::BrowseClicked() { model_->Browse(); }

void MainWindow::ConvertClicked() { model_->Convert(); }

void MainWindow::CancelClicked() { model_->Cancel(); }

void MainWindow::OnCommand(int id, int code) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case kBrowseButton:
      BrowseClicked();
      break;
    case kConvertButton:
      ConvertClicked();
      break;
    case kCancelButton:
      CancelClicked();
      break;
    case kStitchBox:
      model_->SetConvertStitch(stitchBox.Checked());
      break;
    case kSpeedBox:
      model_->SetConvertSpeed(speedBox.Checked());
      break;
    case kOutputToggle:
      // Ticked: the folder chosen before, or the dialog (cancelled, the box is
      // cleared again); cleared: the outputs go beside the packages.
      if (outputToggle.Checked()) {
        model_->OutputToChosenFolder();
      } else {
        model_->OutputBesidePackages();
      }
      Show(model_->State());
      break;
    case kOutputButton:
      model_->ChooseOutputFolder();
      break;
    case kPaneFilter:
      model_->SetFailuresOnly(paneFilter.Checked());
      break;
    default:
      break;
  }
}

void MainWindow::OnDropFiles(HDROP drop) {
  std::vector<std::filesystem::path> files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring file(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    file.resize(DragQueryFileW(drop, i, file.data(), static_cast<UINT>(file.size())));
    files.emplace_back(std::move(file));
  }
  DragFinish(drop);
  model_->Drop(files);
}

std::optional<LRESULT> MainWindow::OnNotify(LPARAM lParam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->hwndFrom != workPane.Handle()) return std::nullopt;
  if (header->code == NM_CUSTOMDRAW) {
    if (const std::optional<LRESULT> answer = DrawPaneRow(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam))) return answer;
  }
  if (header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if ((change->uChanged & LVIF_STATE) != 0 && ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) != 0)
      ShowRowDetails();
  }
  return std::nullopt;
}

std::optional<LRESULT> MainWindow::DrawPaneRow(NMLVCUSTOMDRAW& draw) {
  // The plan's rows that stop the conversion are drawn in red.
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage != CDDS_ITEMPREPAINT) return std::nullopt;
  if (shownBatch_) {
    // A batch's failures in red, its warnings in amber.
    const std::size_t index = static_cast<std::size_t>(draw.nmcd.lItemlParam);
    if (index < shownBatch_->Size()) {
      const form::RowKind kind = shownBatch_->Rows()[index].kind;
      if (kind == form::RowKind::Failed) draw.clrText = kFailedColour;
      if (kind == form::RowKind::Warned) draw.clrText = kWarnedColour;
    }
    return CDRF_DODEFAULT;
  }
  const std::size_t row = draw.nmcd.dwItemSpec;
  if (row < shownPane_.marked.size() && shownPane_.marked[row]) draw.clrText = kFailedColour;
  return CDRF_DODEFAULT;
}

LRESULT MainWindow::OnStaticColour(HDC context, HWND control) {
  // The read-only path box stays white like an edit box; labels and
  // check boxes take the form's colour.
  const int colour = control == pathBox.Handle() || control == paneDetails.Handle() ? COLOR_WINDOW : COLOR_BTNFACE;
  if (control == planLabel.Handle() && planBlocked_) SetTextColor(context, kFailedColour);
  SetBkColor(context, GetSysColor(colour));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(colour));
}

void MainWindow::OnActivate(bool active) {
  // Keep the focused control across a switch to another window and back.
  if (!active) {
    if (HWND focused = GetFocus(); focused != nullptr && IsChild(handle_, focused)) focus_ = focused;
    return;
  }
  if (focus_ != nullptr) SetFocus(focus_);
  // Back at the front: the output folder may have changed meanwhile.
  if (model_) model_->WindowActivated();
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TaskQueue::kMessage:
      tasks_.RunQueued();
      return 0;
    case WM_COMMAND:
      if (model_) OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_DROPFILES:
      if (model_) OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_NOTIFY:
      if (const std::optional<LRESULT> answer = OnNotify(lParam)) return *answer;
      break;
    case WM_CONTEXTMENU:
      // From the form or a label; the text boxes keep their own menus.
      if (model_) OnContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_CTLCOLORSTATIC:
      return OnStaticColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_SETCURSOR:
      if (busyCursor_) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
        return TRUE;
      }
      break;
    case WM_ACTIVATE:
      OnActivate(LOWORD(wParam) != WA_INACTIVE);
      return 0;
    case WM_SIZE:
      // Maximized, restored or dragged: placed and painted afresh.
      PlaceControls();
      return 0;
    case WM_GETMINMAXINFO: {
      // Never smaller than the form's own size.
      const SIZE size = FormFrameSize(dpi_);
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {size.cx, size.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI: scale everything, take the size the system suggests.
      Layout(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      // However the window goes (closing it destroys it), a running command
      // is cancelled and waited for: closing never leaves a half-written
      // package behind.
      if (model_) model_->Close();
      tasks_.Detach();
      if (endsProgram_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return TopWindow::OnMessage(message, wParam, lParam);
}

std::vector<std::filesystem::path> ArgumentsOf(const wchar_t* commandLine) {
  std::vector<std::filesystem::path> arguments;
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(commandLine, &count);
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(words[i]);
  LocalFree(words);
  return arguments;
}

}  // namespace changetocon::win
