/*
 * Shows a finished batch in a modal dialog whose controls are created in code.
 * RunBatchResultsDialog puts a DialogState on its stack and passes it to Procedure, which keeps
 * the pointer in DWLP_USER and hands it to the handlers. Build fills the cells once, and
 * ShowFilter then decides which rows are visible by rewriting the index list `shown`. Painting,
 * cell text and the details box go through that list to get from a list position to a row. Layout
 * runs again on each WM_SIZE, using the DPI held in the state.
 */
#include "BatchResultsDialog.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Text.h"
#include "Window.h"
#include "app/form/ResultTexts.h"

namespace changetocon::win {
namespace {

// The dialog's size and margins at 96 DPI; the list gets what is left.
constexpr int kWidth = 640;
// Caps the height the dialog opens with, not the number of rows in the list; a longer batch
// scrolls.
constexpr int kRowsShown = 20;
constexpr int kMargin = 10;
constexpr int kLineHeight = 16;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 25;
constexpr int kGap = 6;
constexpr int kFilterHeight = 18;
constexpr int kDetailsLines = 5;

struct DialogState {
  // Both pointers borrow the arguments of RunBatchResultsDialog, which outlive the modal loop.
  const form::BatchResults* results = nullptr;
  const ResultsServices* services = nullptr;
  std::vector<std::wstring> cells;  // three per row, as the list view asks for them
  std::vector<std::size_t> shown;   // the rows the list shows, from the top: all, or the failures
  // Controls draw with this font without owning it, so it lives here, beyond the end of the
  // dialog.
  Font font;
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
  bool openFolder = false;
};

Font DialogFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW face = metrics.lfMessageFont;
  // A negative height asks for the character height instead of the cell height, in pixels: -12 at
  // 96 DPI, -18 at 144. It replaces the system's own value, which need not match this monitor's
  // DPI.
  face.lfHeight = -Scale(12, dpi);
  return Font(CreateFontIndirectW(&face));
}

// Creates a child at zero size, since PlaceAll gives it its place later. For a child window the
// menu parameter carries the control's id, which GetDlgItem looks up.
HWND Make(HWND dialog, const wchar_t* className, const std::wstring& text, DWORD style, int id, DWORD exStyle = 0) {
  return CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

// The buttons along the bottom, right to left: close, save, copy, open folder.
constexpr int kButtons[] = {IDOK, kResultsSave, kResultsCopy, kResultsOpenFolder};

// Lays out from both ends: the headlines go down from the top, the buttons, details and filter up
// from the bottom, and the list takes the space between. At 96 DPI a client height of 611 puts the
// list at 48, the filter at 458, the details at 482 and the buttons at 576, so the list is 458 - 6
// - 48 = 404 high.
void PlaceAll(HWND dialog, const DialogState& state) {
  RECT client{};
  GetClientRect(dialog, &client);
  const int margin = Scale(kMargin, state.dpi);
  const int line = Scale(kLineHeight, state.dpi);
  const int buttonHeight = Scale(kButtonHeight, state.dpi);
  const int width = std::max<int>(client.right - 2 * margin, 0);
  HDWP moves = BeginDeferWindowPos(10);
  // DeferWindowPos may return a different handle, so the result replaces the old one. Null means
  // that it failed and the batch is lost; later calls are then skipped, and so is
  // EndDeferWindowPos.
  const auto place = [&moves](HWND control, int left, int top, int w, int h) {
    if (moves != nullptr && control != nullptr) {
      moves = DeferWindowPos(moves, control, nullptr, left, top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  };
  place(GetDlgItem(dialog, kResultsHeadline), margin, margin, width, line);
  place(GetDlgItem(dialog, kResultsWhere), margin, margin + line, width, line);
  const int listTop = margin + 2 * line + Scale(kGap, state.dpi);
  const int gap = Scale(kGap, state.dpi);
  const int buttonsTop = client.bottom - margin - buttonHeight;
  const int details = Scale(kDetailsLines * kLineHeight + 8, state.dpi);
  const int detailsTop = buttonsTop - gap - details;
  const int filterTop = detailsTop - gap - Scale(kFilterHeight, state.dpi);
  // In a low window the space left can be negative: a client height of 200 at 96 DPI gives 47 - 6
  // - 48 = -7, and the list gets height 0.
  place(GetDlgItem(dialog, kResultsList), margin, listTop, width, std::max(filterTop - gap - listTop, 0));
  place(GetDlgItem(dialog, kResultsFilter), margin, filterTop, std::min(width, Scale(240, state.dpi)),
        Scale(kFilterHeight, state.dpi));
  place(GetDlgItem(dialog, kResultsDetails), margin, detailsTop, width, details);
  int right = client.right - margin;
  for (const int id : kButtons) {
    const HWND button = GetDlgItem(dialog, id);
    // The folder button exists only when the results have a folder; without it no gap is left in
    // the row.
    if (button == nullptr) continue;
    const int w = Scale(kButtonWidth, state.dpi);
    place(button, right - w, buttonsTop, w, buttonHeight);
    // With a client width of 640 at 96 DPI the buttons start at 534, 432, 330 and 228.
    right -= w + Scale(kGap, state.dpi);
  }
  if (moves != nullptr) EndDeferWindowPos(moves);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The dialog's frame for its wanted client size, cut to the work area of
// its owner's monitor and centred on it.
void FitToWorkArea(HWND dialog, HWND owner, const DialogState& state) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // An empty batch still gets room for three rows. At 96 DPI the client height runs from 288 for
  // three rows to 611 for twenty, and must follow the same constants that PlaceAll uses.
  const int rows = std::clamp<int>(static_cast<int>(state.results->rows.size()), 3, kRowsShown);
  RECT frame{0, 0, Scale(kWidth, state.dpi),
             Scale(kMargin * 2 + kLineHeight * 2 + kGap * 4 + kButtonHeight + 24 + rows * 19 + kFilterHeight +
                       kDetailsLines * kLineHeight + 8,
                   state.dpi)};
  AdjustFrame(frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), state.dpi);
  const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
  const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
  // The work area is in screen coordinates and need not start at zero, so its left and top are
  // added to the centring offset.
  SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The list's rows for the filter; the first of them chosen, its text shown.
void ShowFilter(HWND dialog, DialogState& state, bool failuresOnly) {
  const form::BatchResults& results = *state.results;
  // With failures in rows 0 and 4, the filter makes `shown` {0, 4}, and list position 1 then means
  // row 4. The list must be given the new count after this change, as it holds no rows itself.
  state.shown.clear();
  for (std::size_t row = 0; row < results.rows.size(); ++row) {
    // A row without an entry in `kinds` counts as not failed, so the filter hides it.
    const bool failed = row < results.kinds.size() && results.kinds[row] == form::RowKind::Failed;
    if (!failuresOnly || failed) state.shown.push_back(row);
  }
  const HWND list = GetDlgItem(dialog, kResultsList);
  ListView_SetItemCountEx(list, static_cast<int>(state.shown.size()), 0);
  if (!state.shown.empty()) {
    // The change of selection makes the list send LVN_ITEMCHANGED, which leads to ShowDetails.
    ListView_SetItemState(list, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
  InvalidateRect(list, nullptr, TRUE);
}

// Puts the chosen row's text in the box under the list. With no selection GetNextItem returns -1
// and the text stays empty, which clears the box.
void ShowDetails(HWND dialog, const DialogState& state) {
  const int selected = ListView_GetNextItem(GetDlgItem(dialog, kResultsList), -1, LVNI_SELECTED);
  std::wstring text;
  if (selected >= 0 && static_cast<std::size_t>(selected) < state.shown.size()) {
    const std::size_t row = state.shown[static_cast<std::size_t>(selected)];
    // A multiline edit control breaks lines at CR LF, so bare line feeds are converted first.
    if (row < state.results->details.size()) text = CrLfLines(Wide(state.results->details[row]));
  }
  SetDlgItemTextW(dialog, kResultsDetails, text.c_str());
}

// Fills the dialog in an order that matters: the DPI comes before the font and the sizes, and the
// cells and the details box before ShowFilter, whose selection triggers notifications that read
// them. The order of creation is also the order in which Tab moves through the controls.
void Build(HWND dialog, DialogState& state) {
  const form::BatchResults& results = *state.results;
  SetWindowTextW(dialog, Wide(results.caption).c_str());
  state.dpi = WindowDpi(dialog);
  state.font = DialogFont(state.dpi);
  Make(dialog, L"STATIC", Wide(results.headline), SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, kResultsHeadline);
  Make(dialog, L"STATIC", Wide(results.whereLine), SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS, kResultsWhere);
  const HWND list = Make(dialog, WC_LISTVIEWW, L"",
                         WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | LVS_SINGLESEL, kResultsList);
  ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP | LVS_EX_DOUBLEBUFFER);
  const auto text = [language = results.language](form::TextId id) { return Wide(form::Say(language, id)); };
  const std::wstring columns[] = {text(form::TextId::ResultsPackageColumn), text(form::TextId::ResultsResultColumn),
                                  text(form::TextId::ResultsDetailColumn)};
  // Set before the column widths are worked out, because ListView_GetStringWidth measures with the
  // list's current font.
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.get()), FALSE);
  // The result column holds the longest outcome's word whole, in either language.
  int resultWidth = Scale(64, state.dpi);
  for (const form::TextId outcome : {form::TextId::OutcomeDone, form::TextId::OutcomeWarnings, form::TextId::OutcomeFailed,
                                     form::TextId::OutcomeCancelled, form::TextId::OutcomeNotStarted}) {
    resultWidth = std::max(resultWidth, ListView_GetStringWidth(list, text(outcome).c_str()) + Scale(16, state.dpi));
  }
  const int widths[] = {Scale(150, state.dpi), resultWidth, Scale(380, state.dpi)};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // The field is not const because the structure also serves for reading columns; inserting one
    // does not write to the text.
    column.pszText = const_cast<wchar_t*>(columns[i].c_str());
    column.cx = widths[i];
    ListView_InsertColumn(list, i, &column);
  }
  // Three cells must be added for each row, in column order, because GiveCellText finds a cell at
  // row * 3 + column.
  state.cells.reserve(results.rows.size() * 3);
  for (const form::BatchRow& row : results.rows) {
    state.cells.push_back(Wide(row.package));
    state.cells.push_back(Wide(row.result));
    std::wstring detail = Wide(row.detail);
    // A cell shows a single line; the details box takes its text from `details`, where the line
    // breaks remain.
    std::replace(detail.begin(), detail.end(), L'\n', L' ');
    state.cells.push_back(std::move(detail));
  }
  Make(dialog, L"BUTTON", text(form::TextId::FailuresOnly), WS_TABSTOP | BS_AUTOCHECKBOX, kResultsFilter);
  Make(dialog, L"EDIT", L"", WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, kResultsDetails,
       WS_EX_CLIENTEDGE);
  SendDlgItemMessageW(dialog, kResultsDetails, EM_SETCUEBANNER, TRUE,
                      reinterpret_cast<LPARAM>(text(form::TextId::DetailsHint).c_str()));
  // Setting the check from code sends no BN_CLICKED, so the filter has to be applied by the call
  // that follows.
  CheckDlgButton(dialog, kResultsFilter, results.failuresOnly ? BST_CHECKED : BST_UNCHECKED);
  ShowFilter(dialog, state, results.failuresOnly);
  if (results.folder) {
    Make(dialog, L"BUTTON", text(form::TextId::OpenFolder), WS_TABSTOP | BS_PUSHBUTTON, kResultsOpenFolder);
  }
  Make(dialog, L"BUTTON", text(form::TextId::CopyList), WS_TABSTOP | BS_PUSHBUTTON, kResultsCopy);
  Make(dialog, L"BUTTON", text(form::TextId::SaveList), WS_TABSTOP | BS_PUSHBUTTON, kResultsSave);
  // Enter presses close, the default button; Esc is IDCANCEL.
  Make(dialog, L"BUTTON", text(form::TextId::Close), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.get()), FALSE);
  }
  FitToWorkArea(dialog, GetWindow(dialog, GW_OWNER), state);
  // Resizing already lays out the controls through WM_SIZE, but that message does not come if the
  // size happens to stay the same.
  PlaceAll(dialog, state);
}

// Does nothing without a save dialog service or when the user cancels. A failed write is reported
// if there is a service for it, and the results stay open in either case.
void Save(HWND dialog, const DialogState& state) {
  if (!state.services->askSaveFileName) return;
  const form::Language language = state.results->language;
  const std::wstring file =
      state.services->askSaveFileName(dialog, Wide(form::Say(language, form::TextId::SavedListName)));
  if (file.empty()) return;
  // Notepad reads UTF-8 with a byte-order mark and CRLF line ends.
  if (!form::SaveBatchResults(*state.results, std::filesystem::path(file), form::TextFileStyle::Windows) &&
      state.services->showError) {
    state.services->showError(dialog, Wide(state.results->caption),
                              Wide(form::Say(language, form::TextId::SaveListFailed)) + L"\n" + file);
  }
}

// Moved to a monitor of another DPI: the fonts scaled, the size the system suggests taken.
void OnDpiChanged(HWND dialog, DialogState& state, WPARAM wParam, LPARAM lParam) {
  // Stored before the window is resized, since SetWindowPos leads to WM_SIZE and PlaceAll scales
  // by this value.
  state.dpi = HIWORD(wParam);
  state.font = DialogFont(state.dpi);
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.get()), FALSE);
  }
  const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
  SetWindowPos(dialog, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
               suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The virtual list asks for a cell's text.
void GiveCellText(const DialogState& state, NMLVDISPINFOW& info) {
  const std::size_t item = static_cast<std::size_t>(info.item.iItem);
  // The list may ask about a position beyond the current filter's rows; the request is then left
  // unanswered.
  if (item >= state.shown.size()) return;
  // If position 1 stands for row 4, its third column is cell 4 * 3 + 2 = 14.
  const std::size_t cell = state.shown[item] * 3 + static_cast<std::size_t>(info.item.iSubItem);
  if ((info.item.mask & LVIF_TEXT) != 0 && cell < state.cells.size() && info.item.cchTextMax > 0) {
    // Copies at most cchTextMax characters including the terminator, so a long text is cut to the
    // list's buffer.
    lstrcpynW(info.item.pszText, state.cells[cell].c_str(), info.item.cchTextMax);
  }
}

// A row's colour: failures in red, warnings in amber.
LRESULT DrawRow(const DialogState& state, NMLVCUSTOMDRAW& draw) {
  LRESULT result = CDRF_DODEFAULT;
  // Without this answer to the first stage the list would not ask again for the single items, and
  // no row would be coloured.
  if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) result = CDRF_NOTIFYITEMDRAW;
  if (draw.nmcd.dwDrawStage == CDDS_ITEMPREPAINT && draw.nmcd.dwItemSpec < state.shown.size()) {
    const std::size_t row = state.shown[draw.nmcd.dwItemSpec];
    if (row < state.results->kinds.size()) {
      if (state.results->kinds[row] == form::RowKind::Failed) draw.clrText = kFailedColour;
      if (state.results->kinds[row] == form::RowKind::Warned) draw.clrText = kWarnedColour;
    }
  }
  return result;
}

// Notification structures begin with an NMHDR, so the code in it tells which larger type lParam
// points to.
INT_PTR OnNotify(HWND dialog, DialogState& state, LPARAM lParam) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->idFrom != kResultsList) return FALSE;
  switch (header->code) {
    case LVN_GETDISPINFOW:
      GiveCellText(state, *reinterpret_cast<NMLVDISPINFOW*>(lParam));
      return TRUE;
    case LVN_ITEMCHANGED:
      ShowDetails(dialog, state);
      return TRUE;
    case NM_CUSTOMDRAW:
      // A dialog procedure answers a notification through DWLP_MSGRESULT.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, DrawRow(state, *reinterpret_cast<NMLVCUSTOMDRAW*>(lParam)));
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR OnCommand(HWND dialog, DialogState& state, WORD command) {
  switch (command) {
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, 0);
      return TRUE;
    case kResultsOpenFolder:
      // Only recorded here: the caller learns of the wish from RunBatchResultsDialog's result,
      // after the dialog has closed.
      state.openFolder = true;
      EndDialog(dialog, 0);
      return TRUE;
    case kResultsCopy:
      // CopyToClipboard converts the line ends itself.
      CopyToClipboard(dialog, Wide(form::BatchResultsFile(*state.results, form::TextFileStyle::Plain)));
      return TRUE;
    case kResultsSave:
      Save(dialog, state);
      return TRUE;
    case kResultsFilter:
      // An automatic check box changes its state before it sends the click, so this reads the new
      // state.
      ShowFilter(dialog, state, IsDlgButtonChecked(dialog, kResultsFilter) == BST_CHECKED);
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<DialogState*>(lParam);
      // Stored before Build, whose list selection and resizing send messages back to this
      // procedure that need the state.
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      Build(dialog, *state);
      SetFocus(GetDlgItem(dialog, IDOK));
      if (state->services->shown) state->services->shown(dialog);
      return FALSE;  // the focus is set
    case WM_SIZE:
      if (state != nullptr) PlaceAll(dialog, *state);
      return TRUE;
    case WM_GETMINMAXINFO:
      // Windows sends this and other messages before WM_INITDIALOG, while the pointer is still
      // null.
      if (state != nullptr) {
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {Scale(360, state->dpi), Scale(200, state->dpi)};
      }
      return TRUE;
    case WM_DPICHANGED:
      if (state == nullptr) return FALSE;
      OnDpiChanged(dialog, *state, wParam, lParam);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      // The read-only text under the list stays white, like the list.
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kResultsDetails)) {
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        // The brush belongs to the system and must not be deleted. Colour messages take it as the
        // direct return value, unlike notifications.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
      }
      return FALSE;
    case WM_NOTIFY:
      return state != nullptr ? OnNotify(dialog, *state, lParam) : FALSE;
    case WM_COMMAND:
      // BN_CLICKED is 0, the code that Enter and Esc also arrive with; other notifications, such
      // as those of the edit control, stop here.
      if (state == nullptr || HIWORD(wParam) != BN_CLICKED) return FALSE;
      return OnCommand(dialog, *state, LOWORD(wParam));
    default:
      return FALSE;
  }
}

}  // namespace

bool CopyToClipboard(HWND owner, const std::wstring& text) {
  const std::wstring crlf = CrLfLines(text);
  if (OpenClipboard(owner) == FALSE) return false;
  // Also makes `owner` the clipboard's owner, which SetClipboardData relies on.
  EmptyClipboard();
  // Counts the terminating null that CF_UNICODETEXT requires: "ab\ncd" becomes six characters with
  // CR LF, so 7 * 2 = 14 bytes.
  const std::size_t bytes = (crlf.size() + 1) * sizeof(wchar_t);
  bool placed = false;
  // The clipboard requires movable memory, which has to be locked to get an address and unlocked
  // before it is handed over.
  if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes); memory != nullptr) {
    if (void* target = GlobalLock(memory); target != nullptr) {
      std::memcpy(target, crlf.c_str(), bytes);
      GlobalUnlock(memory);
      placed = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    }
    // The clipboard owns the memory once it took it.
    if (!placed) GlobalFree(memory);
  }
  // Reached after a failed allocation too, because other programs cannot use the clipboard while
  // it is open here.
  CloseClipboard();
  return placed;
}

bool RunBatchResultsDialog(HWND owner, const form::BatchResults& results, const ResultsServices& services) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  // An empty template (no menu, class or title after the header): the
  // controls are made in WM_INITDIALOG, sized to the DPI.
  DLGTEMPLATE header{};
  header.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN | DS_MODALFRAME;
  // A provisional size in dialog units; FitToWorkArea replaces it.
  header.cx = 320;
  header.cy = 200;
  // A template must be aligned to a DWORD. The zeros after the 18-byte header serve as the three
  // empty entries, 24 of the 32 bytes in all.
  alignas(DWORD) WORD dialogTemplate[16] = {};
  static_assert(sizeof header + 3 * sizeof(WORD) <= sizeof dialogTemplate);
  std::memcpy(dialogTemplate, &header, sizeof header);
  DialogState state;
  state.results = &results;
  state.services = &services;
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialogTemplate), owner, Procedure,
                          reinterpret_cast<LPARAM>(&state));
  // Stays false when the dialog is closed another way or could not be created.
  return state.openFolder;
}

}  // namespace changetocon::win
