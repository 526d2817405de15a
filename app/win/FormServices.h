// The window's modal services: the file-open dialog and the message box.
// They are values the form is given, so tests answer them in place of a
// user and never block on a modal dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

namespace changetocon::win {

struct FormServices {
  // Runs a file-open dialog; `filter` is in the dialog's own form (pairs of
  // name and pattern, each ending in a zero). The chosen file, or nothing
  // when cancelled.
  std::function<std::optional<std::wstring>(HWND owner, const std::wstring& filter)> askOpenFileName;
  // Shows a modal message box with a single OK button; returns once it is closed.
  std::function<void(HWND owner, const std::wstring& caption, const std::wstring& text)> showMessage;
};

// The system's file-open dialog and message box.
FormServices DefaultFormServices();

}  // namespace changetocon::win
