// The results of a batch in a native dialog: the headline, where the
// outputs went, a report-style list view with a row per package (a virtual
// list: thousands of rows cost nothing until they are seen), failures
// first, the filter "只看失败" and the chosen row's whole text under it, and the
// buttons "打开文件夹", "复制列表", "保存为文本…" and "关闭". Resizable,
// scaled to its monitor's DPI and never larger than its work area; Esc and
// Enter close it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/form/FormView.h"

namespace changetocon::win {

// What the dialog needs from outside: the save dialog (the chosen file,
// empty when cancelled) and a box saying the list could not be saved.
struct ResultsServices {
  std::function<std::wstring(HWND owner, const std::wstring& suggested)> askSaveFileName;
  std::function<void(HWND owner, const std::wstring& caption, const std::wstring& text)> showError;
  // Called once the dialog is up, with its handle (tests and screenshots).
  std::function<void(HWND dialog)> shown;
};

// The controls' ids, for tests that press them.
enum ResultsControl : int {
  kResultsList = 200,
  kResultsHeadline,
  kResultsWhere,
  kResultsOpenFolder,
  kResultsCopy,
  kResultsSave,
  kResultsFilter,   // "只看失败"
  kResultsDetails,  // the chosen row's whole text
};

// Runs the dialog modally over `owner`; true when the user chose to open
// the results' folder.
bool RunBatchResultsDialog(HWND owner, const form::BatchResults& results, const ResultsServices& services);

// Puts UTF-16 text on the clipboard; false when it is held by another program.
bool CopyToClipboard(HWND owner, const std::wstring& text);

}  // namespace changetocon::win
