// What a window must be able to do for the form model: show the form's
// state, run the file-open dialog and show a message box. The Qt and the
// Win32 windows implement it; tests implement it with a recording fake.
// Texts are UTF-8; paths are native paths (wide on Windows).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace changetocon::form {

// Everything the window shows that the model decides. A view shows a new
// state as a whole; fields a later worker would add (progress, a cancel
// button, a batch count) belong here.
struct FormState {
  std::filesystem::path path;  // the package in the path box; empty until one is chosen
  bool convertStitch = true;   // "度目": convert KNIT_DUMU_PARA.p
  bool convertSpeed = true;    // "速度": convert KNIT_SPEED_PARA.p
  bool busy = false;           // a command is running; commands are refused until it ends
  std::string status;          // the (hidden) result label: "等待转换" or "转换完成"

  bool operator==(const FormState&) const = default;
};

class FormView {
 public:
  virtual ~FormView() = default;

  // Shows the state in the controls.
  virtual void Show(const FormState& state) = 0;
  // Runs the file-open dialog with the package filter; the chosen file
  // (a full path), or nothing when the user cancelled.
  virtual std::optional<std::filesystem::path> AskPackage() = 0;
  // A modal message box with a single OK button and no icon; returns once it is closed.
  virtual void ShowMessage(std::string_view caption, std::string_view text) = 0;
};

}  // namespace changetocon::form
