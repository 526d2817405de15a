#include "FormServices.h"

#include <commdlg.h>

namespace changetocon::win {
namespace {

// Room for a long path (the \\?\ form reaches 32767 characters).
constexpr DWORD kPathCapacity = 32768;

std::optional<std::wstring> AskOpenFileName(HWND owner, const std::wstring& filter) {
  std::wstring file(kPathCapacity, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kPathCapacity;
  dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  if (GetOpenFileNameW(&dialog) == FALSE) return std::nullopt;
  file.resize(file.find(L'\0'));
  return file;
}

}  // namespace

FormServices DefaultFormServices() {
  FormServices services;
  services.askOpenFileName = AskOpenFileName;
  services.showMessage = [](HWND owner, const std::wstring& caption, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK);
  };
  return services;
}

}  // namespace changetocon::win
