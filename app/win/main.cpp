// Start-up: create the window, run the message loop until it is closed.
// Start-up is guarded as a whole: an exception that escapes the creation
// of the window or a handler is shown in a box, and the program still
// ends with exit code 0.
#include <windows.h>

#include <exception>

#include "Changetocon/api/Changetocon.h"
#include "MainWindow.h"
#include "Text.h"
#include "frontend/HeapTuning.h"

namespace {

using changetocon::win::MainWindow;

void RunForm() {
  // A batch converts package after package: keep their buffers' memory for the next.
  changetocon::KeepFreedMemoryForReuse();
  MainWindow form;
  form.EndProgramWhenDestroyed();
  form.ShowCentred();
  // "Open with" and a drop on the program's icon name packages: they fill
  // the path box; a "convert" verb adds "--convert" to convert them at once.
  form.Open(changetocon::win::ArgumentsOf(GetCommandLineW()));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab, the arrow keys and mnemonics move between the controls as in a dialog.
    if (IsDialogMessageW(form.Handle(), &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  MainWindow::RethrowEscaped();
}

void ShowException(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), L"changetocon", MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    RunForm();
  } catch (const std::exception& error) {
    ShowException(changetocon::win::Wide(error.what()));
  } catch (...) {
    ShowException(std::wstring());
  }
  return 0;
}
