// The window's taskbar button as a progress bar (ITaskbarList3): a batch's
// share done, yellow while it stops, red while a failure is shown, and
// nothing once the work is over. Where the taskbar offers no such list
// (an old or a stand-in shell) the button stays as it is.
#pragma once

#include <windows.h>

#include "app/form/FormView.h"

struct ITaskbarList3;

namespace changetocon::win {

class TaskbarButton {
 public:
  TaskbarButton() = default;
  ~TaskbarButton();
  TaskbarButton(const TaskbarButton&) = delete;
  TaskbarButton& operator=(const TaskbarButton&) = delete;

  // Shows `progress` (and `percent` of the work, 0-100) on `window`'s button.
  void Show(HWND window, form::TaskbarProgress progress, int percent);

 private:
  bool Reach();

  ITaskbarList3* list_ = nullptr;
  bool tried_ = false;
  bool comStarted_ = false;
  form::TaskbarProgress shown_ = form::TaskbarProgress::None;
  int shownPercent_ = 0;
};

}  // namespace changetocon::win
