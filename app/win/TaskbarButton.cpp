#include "TaskbarButton.h"

#include <shobjidl.h>

namespace changetocon::win {

TaskbarButton::~TaskbarButton() {
  if (list_ != nullptr) list_->Release();
  if (comStarted_) CoUninitialize();
}

bool TaskbarButton::Reach() {
  if (tried_) return list_ != nullptr;
  tried_ = true;
  // The window's thread is a single-threaded apartment, as the shell's
  // dialogs on it need; this joins it (or starts it) for the list.
  comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  void* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &list))) return false;
  list_ = static_cast<ITaskbarList3*>(list);
  if (FAILED(list_->HrInit())) {
    list_->Release();
    list_ = nullptr;
  }
  return list_ != nullptr;
}

void TaskbarButton::Show(HWND window, form::TaskbarProgress progress, int percent) {
  if (progress == shown_ && percent == shownPercent_) return;
  // Nothing to clear on a button that never showed progress.
  if (progress == form::TaskbarProgress::None && shown_ == form::TaskbarProgress::None) return;
  shown_ = progress;
  shownPercent_ = percent;
  if (!Reach()) return;
  switch (progress) {
    case form::TaskbarProgress::None:
      list_->SetProgressState(window, TBPF_NOPROGRESS);
      return;
    case form::TaskbarProgress::Normal:
      list_->SetProgressState(window, TBPF_NORMAL);
      list_->SetProgressValue(window, static_cast<ULONGLONG>(percent), 100);
      return;
    case form::TaskbarProgress::Paused:
      list_->SetProgressState(window, TBPF_PAUSED);
      return;
    case form::TaskbarProgress::Error:
      // The whole button red: the bar's share is over by now.
      list_->SetProgressState(window, TBPF_ERROR);
      list_->SetProgressValue(window, 100, 100);
      return;
  }
}

}  // namespace changetocon::win
