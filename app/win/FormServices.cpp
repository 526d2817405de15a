/*
 * Builds the dialogs, Explorer launch and registry access that DefaultFormServices packs into one
 * FormServices value as callables. A message goes to the task dialog first and to a plain message
 * box only when that cannot be shown. File choices come back from the common dialogs in
 * zero-separated buffers, which SplitChosenFiles turns into full paths. Settings are strings under
 * the user's registry key, where a missing or unreadable value reads as empty. Cancelled dialogs
 * also give empty results, so callers see no difference between a cancel and a failed dialog.
 */
#include "FormServices.h"

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "BatchResultsDialog.h"
#include "SettingsMenu.h"
#include "TaskbarButton.h"
#include "Text.h"

namespace changetocon::win {
namespace {

// Room for a long path (the \\?\ form reaches 32767 characters), and for
// many names at once when several are picked; a choice that needs more is
// asked again with the room the dialog says it needs.
constexpr DWORD kOneFileCapacity = 32768;
// 262144 characters, 512 KiB of UTF-16.
constexpr DWORD kSeveralFilesCapacity = 1 << 18;

// The custom button of the task dialog.
constexpr int kOpenFolderButton = 100;

// Runs the dialog at most twice: the second round comes only after a choice that did not fit, and
// the user then has to choose again.
std::vector<std::wstring> AskOpenFileNames(HWND owner, const std::wstring& filter, const std::wstring& startFolder,
                                           bool several) {
  DWORD capacity = several ? kSeveralFilesCapacity : kOneFileCapacity;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A fresh zeroed buffer each round: its first zero means no name is preset, and the zeros
    // after the answer stop SplitChosenFiles.
    std::wstring buffer(capacity, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The filter holds zeros inside; the terminator c_str() adds after its last one closes the
    // list.
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = capacity;
    dialog.lpstrInitialDir = startFolder.empty() ? nullptr : startFolder.c_str();
    // OFN_EXPLORER matters beyond looks: with several files allowed, the old-style dialog
    // separates names by spaces, which SplitChosenFiles would not split.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    if (several) dialog.Flags |= OFN_ALLOWMULTISELECT;
    if (GetOpenFileNameW(&dialog) != FALSE) return SplitChosenFiles(buffer);
    // A plain cancel reports 0 here, so it leaves with no files just like a real error.
    if (CommDlgExtendedError() != FNERR_BUFFERTOOSMALL) return {};
    // The first two characters hold the size the choice needs.
    const DWORD needed = static_cast<DWORD>(buffer[0]) | (static_cast<DWORD>(buffer[1]) << 16);
    // Without a larger size a second round would fail the same way. With one, say 300000, the next
    // buffer gets 300001 characters.
    if (needed <= capacity) return {};
    capacity = needed + 1;
  }
  return {};
}

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// The task dialog exists in common controls 6 only; the manifest asks for
// them, but a copy run without it still gets a plain message box.
TaskDialogIndirectFunction TaskDialogIndirectOrNull() {
  // Finds the library only if the process has already loaded it, and takes no reference, so there
  // is nothing to free.
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  if (controls == nullptr) return nullptr;
  const FARPROC found = GetProcAddress(controls, "TaskDialogIndirect");
  // The step through void (*)() keeps compilers from warning about a cast between unlike function
  // types.
  return reinterpret_cast<TaskDialogIndirectFunction>(reinterpret_cast<void (*)()>(found));
}

// An empty result means that no dialog could be shown and the caller must use another box; false
// means it was shown and closed without choosing the folder.
std::optional<bool> ShowTaskDialog(HWND owner, const MessageBoxText& box) {
  // Looked up on the first call and kept, a null result included.
  static const TaskDialogIndirectFunction taskDialogIndirect = TaskDialogIndirectOrNull();
  if (taskDialogIndirect == nullptr) return std::nullopt;
  // Must live until the dialog closes: the button array points into its characters.
  const std::wstring openFolder = Wide(form::Say(box.language, form::TextId::OpenFolder));
  const TASKDIALOG_BUTTON buttons[] = {{kOpenFolderButton, openFolder.c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hwndParent = owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = box.caption.c_str();
  config.pszMainInstruction = box.text.c_str();
  config.pszContent = box.details.empty() ? nullptr : box.details.c_str();
  switch (box.icon) {
    case form::MessageIcon::Warning:
      config.pszMainIcon = TD_WARNING_ICON;
      break;
    case form::MessageIcon::Error:
      config.pszMainIcon = TD_ERROR_ICON;
      break;
    case form::MessageIcon::None:
      break;
  }
  if (box.offerFolder) {
    config.pButtons = buttons;
    config.cButtons = 1;
  }
  // Enter presses OK, so the folder opens only on a deliberate choice.
  config.nDefaultButton = IDOK;
  int pressed = 0;
  if (FAILED(taskDialogIndirect(&config, &pressed, nullptr, nullptr))) return std::nullopt;
  return pressed == kOpenFolderButton;
}

// Releases a COM interface when it goes.
template <typename Interface>
struct Released {
  // Filled through its address by the COM calls, with a reference this object then owns; it stays
  // null when they fail. Do not copy a filled one: both copies would release the same reference.
  Interface* pointer = nullptr;
  ~Released() {
    if (pointer != nullptr) pointer->Release();
  }
};

// The system's folder picker: the file dialog with FOS_PICKFOLDERS.
std::wstring AskFolder(HWND owner, const std::wstring& startFolder) {
  // Success includes S_FALSE, COM already running on this thread, which needs its CoUninitialize
  // too. A failure because the thread uses another threading model does not stop the picker; it
  // only means there is nothing to undo.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::wstring chosen;
  {
    // The inner scope releases the interfaces before CoUninitialize below; after it, Release could
    // call into an unloaded library.
    Released<IFileOpenDialog> dialog;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                   reinterpret_cast<void**>(&dialog.pointer)))) {
      FILEOPENDIALOGOPTIONS options = 0;
      // Read first, so that the picker's default options survive the added ones.
      dialog.pointer->GetOptions(&options);
      dialog.pointer->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
      Released<IShellItem> start;
      // A start folder that no longer resolves is skipped, and the picker opens where it would by
      // itself.
      if (!startFolder.empty() &&
          SUCCEEDED(SHCreateItemFromParsingName(startFolder.c_str(), nullptr, IID_IShellItem,
                                                reinterpret_cast<void**>(&start.pointer)))) {
        dialog.pointer->SetFolder(start.pointer);
      }
      Released<IShellItem> result;
      // Show also reports a cancel as a failure, which leaves the result empty.
      if (SUCCEEDED(dialog.pointer->Show(owner)) && SUCCEEDED(dialog.pointer->GetResult(&result.pointer))) {
        PWSTR path = nullptr;
        if (SUCCEEDED(result.pointer->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
          chosen = path;
          CoTaskMemFree(path);
        }
      }
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

std::wstring AskSaveFileName(HWND owner, const std::wstring& suggested, form::Language language) {
  std::wstring filter = Wide(form::Say(language, form::TextId::TextFilterName));
  filter.push_back(L'\0');
  filter += Wide(form::kTextPattern);
  filter.push_back(L'\0');
  std::wstring buffer(kOneFileCapacity, L'\0');
  // Cuts a suggestion to 32767 characters at most, so the last one in the buffer stays the closing
  // zero.
  std::copy_n(suggested.begin(), std::min<std::size_t>(suggested.size(), buffer.size() - 1), buffer.begin());
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer.data();
  dialog.nMaxFile = static_cast<DWORD>(buffer.size());
  // Added when the user types no extension: "report" is saved as "report.txt".
  dialog.lpstrDefExt = L"txt";
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  if (GetSaveFileNameW(&dialog) == FALSE) return {};
  // The dialog leaves the name ending at its first zero in a longer buffer.
  return std::wstring(buffer.c_str());  // NOLINT(readability-redundant-string-cstr): cut at the zero
}

// Called by the thread's modal loops for each message before it is dispatched. Whatever is not Esc
// in a dialog that has a No button goes on to the next hook.
LRESULT CALLBACK EscapePressesNo(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && message != nullptr && message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
    // The key is addressed to the control with the focus, often a button, so the box is found by
    // climbing to its root window.
    const HWND box = GetAncestor(message->hwnd, GA_ROOT);
    if (box != nullptr && GetDlgItem(box, IDNO) != nullptr) {
      // Posted rather than sent, so the hook returns before the box acts on the press and closes.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
      return TRUE;  // handled: the box never sees the key
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

bool ShowFallbackMessageBox(HWND owner, const MessageBoxText& box) {
  std::wstring text = box.text;
  if (!box.details.empty()) text += L"\n\n" + box.details;
  UINT style = MB_OK;
  if (box.offerFolder) {
    text += L"\n\n";
    text += Wide(form::Say(box.language, form::TextId::OpenFolderQuestion));
    style = MB_YESNO;
  }
  if (box.icon == form::MessageIcon::Warning) style |= MB_ICONWARNING;
  if (box.icon == form::MessageIcon::Error) style |= MB_ICONERROR;
  // Installed only for the Yes/No form and removed after MessageBoxW returns; an OK box handles
  // Esc itself.
  std::optional<EscapeAnswersNo> escape;
  if (box.offerFolder) escape.emplace();
  // An OK-only box returns IDOK, so without a folder to offer the answer is false.
  return MessageBoxW(owner, text.c_str(), box.caption.c_str(), style) == IDYES;
}

// The hook covers the current thread only, hence the null module. If it cannot be set, hook_ is
// null and Esc just stays without effect.
EscapeAnswersNo::EscapeAnswersNo()
    : hook_(SetWindowsHookExW(WH_MSGFILTER, EscapePressesNo, nullptr, GetCurrentThreadId())) {}

EscapeAnswersNo::~EscapeAnswersNo() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
}

// Collects the parts up to the first empty one, then joins folder and names: "C:\in", "a.001",
// "b.001" give "C:\in\a.001" and "C:\in\b.001". A buffer that starts with a zero gives no files.
std::vector<std::wstring> SplitChosenFiles(const std::wstring& buffer) {
  std::vector<std::wstring> parts;
  std::size_t at = 0;
  while (at < buffer.size() && buffer[at] != L'\0') {
    // The minimum turns "not found" into the buffer's end, so a last part without a closing zero
    // is still taken whole.
    const std::size_t end = std::min(buffer.find(L'\0', at), buffer.size());
    parts.push_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  // A single part is already the full path of the one file.
  if (parts.size() <= 1) return parts;
  // A folder, then the names chosen in it.
  std::wstring folder = parts.front();
  // A drive root such as "C:\" already ends in a backslash. Parts are never empty, so back() is
  // valid.
  if (folder.back() != L'\\') folder.push_back(L'\\');
  std::vector<std::wstring> files;
  for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(folder + parts[i]);
  return files;
}

// Asks for the size first, then for the text. Should the value outgrow the buffer between the two
// calls, the second fails and the result is empty.
std::wstring ReadUserString(const std::wstring& key, const std::wstring& value) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  // One character more than reported: 6 bytes for "zh" and its zero give 6 / 2 + 1 = 4 characters,
  // or 8 bytes. The find below therefore meets a zero; without one, resize would throw.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  text.resize(text.find(L'\0'));
  return text;
}

bool WriteUserString(const std::wstring& key, const std::wstring& value, const std::wstring& text) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The size is in bytes and counts the closing zero: "zh" is stored as (2 + 1) * 2 = 6 bytes.
  const LSTATUS status = RegSetValueExW(opened, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(opened);
  return status == ERROR_SUCCESS;
}

namespace {

// The system's text for a Windows error, in UTF-8, without its line end.
std::string SystemText(DWORD error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer in `text`, hence the odd cast, and
  // LocalFree must release it. IGNORE_INSERTS is needed because no arguments are passed for
  // placeholders such as %1.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length != 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // "Access is denied." with its line end becomes "Access is denied", ready to stand inside
  // another sentence.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  return Utf8(words);
}

}  // namespace

// Checks the folder before asking the shell, so a missing one, or a file of that name, is reported
// without starting anything.
std::optional<form::FolderNotOpened> OpenInExplorer(HWND owner, const std::wstring& folder) {
  using Cause = form::FolderNotOpened::Cause;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return form::FolderNotOpened{.cause = Cause::FolderMissing};
  // "explore", never "open": a folder named like a program must not run.
  SetLastError(ERROR_SUCCESS);
  const INT_PTR answer =
      reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"explore", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute returns a number above 32 for success, not a real handle.
  if (answer > 32) return std::nullopt;
  // Read at once, before another call can overwrite it; it was cleared above, so a value here does
  // not stem from earlier work.
  const DWORD error = GetLastError();
  switch (answer) {
    // The folder can still vanish between the check above and the shell's attempt.
    case SE_ERR_FNF:
    case SE_ERR_PNF:
      return form::FolderNotOpened{.cause = Cause::FolderMissing};
    case SE_ERR_ACCESSDENIED:
      return form::FolderNotOpened{.cause = Cause::NoPermission};
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
      return form::FolderNotOpened{.cause = Cause::NoFileManager};
    default:
      break;
  }
  // ShellExecute's own answers (SE_ERR_*) are no system errors: read as
  // ones, 28 would say the printer is out of paper. Without a system error
  // the reason stays the general one.
  return form::FolderNotOpened{.cause = Cause::Other,
                               .systemText = error != ERROR_SUCCESS ? SystemText(error) : std::string()};
}

FormServices DefaultFormServices() {
  FormServices services;
  services.askOpenFileNames = AskOpenFileNames;
  services.showMessage = [](HWND owner, const MessageBoxText& box) {
    // Only an empty result leads to the fallback; a shown dialog answered with false is final, so
    // the user is not asked twice.
    if (const std::optional<bool> chosen = ShowTaskDialog(owner, box)) return *chosen;
    return ShowFallbackMessageBox(owner, box);
  };
  // "explore", never "open": a folder named like a program must not run.
  services.openFolder = [](HWND owner, const std::wstring& folder) { return OpenInExplorer(owner, folder); };
  services.askImageLimit = AskImageLimit;
  services.readImageLimit = [] { return ReadUserString(kSettingsKey, kImageLimitValue); };
  // The write's result is dropped: a refused setting goes unreported and is simply not there next
  // time.
  services.writeImageLimit = [](const std::wstring& bytes) { WriteUserString(kSettingsKey, kImageLimitValue, bytes); };
  // One button for the program's one window.
  services.showTaskbarProgress = [button = std::make_shared<TaskbarButton>()](
                                     HWND window, form::TaskbarProgress progress, int percent) {
    button->Show(window, progress, percent);
  };
  services.askFolder = AskFolder;
  services.showBatchResults = [](HWND owner, const form::BatchResults& results) {
    ResultsServices inner;
    // The save dialog's filter in the results' language.
    inner.askSaveFileName = [language = results.language](HWND dialog, const std::wstring& suggested) {
      return AskSaveFileName(dialog, suggested, language);
    };
    inner.showError = [](HWND dialog, const std::wstring& caption, const std::wstring& text) {
      MessageBoxW(dialog, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    };
    return RunBatchResultsDialog(owner, results, inner);
  };
  services.readOutputFolder = [] { return ReadUserString(kSettingsKey, kOutputFolderValue); };
  services.writeOutputFolder = [](const std::wstring& folder) {
    WriteUserString(kSettingsKey, kOutputFolderValue, folder);
  };
  services.readLastFolder = [] { return ReadUserString(kSettingsKey, kLastFolderValue); };
  services.writeLastFolder = [](const std::wstring& folder) { WriteUserString(kSettingsKey, kLastFolderValue, folder); };
  return services;
}

}  // namespace changetocon::win
