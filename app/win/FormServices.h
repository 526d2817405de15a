// The window's services that reach past it: the file-open dialog, the
// message box, Explorer and the remembered folder. They are values the form
// is given, so tests answer them in place of a user, never block on a modal
// dialog and never touch the user's registry. A service left empty does
// nothing (no choice, no box, nothing remembered).
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/form/FormView.h"

namespace changetocon::win {

// A message box's texts, in UTF-16.
struct MessageBoxText {
  std::wstring caption;
  std::wstring text;     // the main text
  std::wstring details;  // shown under it; may be empty
  form::MessageIcon icon = form::MessageIcon::None;
  bool offerFolder = false;  // an "打开文件夹" button besides OK
  form::Language language = form::Language::Chinese;  // of the box's own words (that button)

  bool operator==(const MessageBoxText&) const = default;
};

struct FormServices {
  // Runs a file-open dialog; `filter` is in the dialog's own form (pairs of
  // name and pattern, each ending in a zero). It starts in `startFolder`
  // when that is not empty, and lets the user pick several files when
  // `several`. The chosen files as full paths; none when cancelled.
  std::function<std::vector<std::wstring>(HWND owner, const std::wstring& filter, const std::wstring& startFolder,
                                          bool several)>
      askOpenFileNames;
  // Shows a modal message box; returns once it is closed: true when the
  // user chose to open the folder.
  std::function<bool(HWND owner, const MessageBoxText& box)> showMessage;
  // Shows a batch's results modally; true when the user chose to open
  // their folder.
  std::function<bool(HWND owner, const form::BatchResults& results)> showBatchResults;
  // Runs the folder dialog, starting in `startFolder` when that is not
  // empty; the chosen folder, empty when cancelled.
  std::function<std::wstring(HWND owner, const std::wstring& startFolder)> askFolder;
  // Opens a folder in Explorer; why it did not, when it did not.
  std::function<std::optional<form::FolderNotOpened>(HWND owner, const std::wstring& folder)> openFolder;
  // The settings menu at `at` (screen coordinates): the unpack limit
  // chosen, nothing when dismissed.
  std::function<std::optional<std::uint64_t>(HWND owner, POINT at, std::uint64_t current, form::Language language)>
      askImageLimit;
  // The unpack limit chosen last time (bytes in decimal digits; empty: the default), and remembering it.
  std::function<std::wstring()> readImageLimit;
  std::function<void(const std::wstring& bytes)> writeImageLimit;
  // Shows the work's progress on the window's taskbar button.
  std::function<void(HWND window, form::TaskbarProgress progress, int percent)> showTaskbarProgress;
  // The folder the dialog started in last time, and remembering a new one.
  std::function<std::wstring()> readLastFolder;
  std::function<void(const std::wstring& folder)> writeLastFolder;
  // The output folder chosen last time (empty: beside the packages), and remembering it.
  std::function<std::wstring()> readOutputFolder;
  std::function<void(const std::wstring& folder)> writeOutputFolder;
};

// The registry key (under HKEY_CURRENT_USER) and value that hold the last folder.
inline constexpr wchar_t kSettingsKey[] = L"Software\\changetocon\\changetocon-gui";
inline constexpr wchar_t kLastFolderValue[] = L"LastFolder";
inline constexpr wchar_t kOutputFolderValue[] = L"OutputFolder";
inline constexpr wchar_t kImageLimitValue[] = L"ImageLimit";
// The language setting: "zh" or "en"; read at start-up, never written.
inline constexpr wchar_t kLanguageValue[] = L"Language";

// A string value under HKEY_CURRENT_USER; empty when missing or not a string.
std::wstring ReadUserString(const std::wstring& key, const std::wstring& value);
// Writes it, creating the key; false when the registry refused.
bool WriteUserString(const std::wstring& key, const std::wstring& value, const std::wstring& text);

// The files of a multi-select dialog's buffer: "folder\0name\0name\0\0",
// or "file\0\0" for one file.
std::vector<std::wstring> SplitChosenFiles(const std::wstring& buffer);

// A Yes/No message box has no Cancel, so Windows ignores Esc in it. While
// one of these lives, the thread's modal dialog loops (a message box's)
// take Esc as a press of the dialog's No button, where it has one.
class EscapeAnswersNo {
 public:
  EscapeAnswersNo();
  ~EscapeAnswersNo();
  EscapeAnswersNo(const EscapeAnswersNo&) = delete;
  EscapeAnswersNo& operator=(const EscapeAnswersNo&) = delete;

 private:
  HHOOK hook_;
};

// The message box shown where there is no task dialog: the text and the
// details; with offerFolder, Yes and No under the question whether to open
// the folder (true for Yes; Esc and the close button answer No).
bool ShowFallbackMessageBox(HWND owner, const MessageBoxText& box);

// Opens `folder` in Explorer; why not, when the folder is gone or the
// shell refused.
std::optional<form::FolderNotOpened> OpenInExplorer(HWND owner, const std::wstring& folder);

// The system's dialog, task dialog (a message box where there is none),
// Explorer and the user's registry key.
FormServices DefaultFormServices();

}  // namespace changetocon::win
