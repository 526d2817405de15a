// Start-up: create the window, run the message loop until it is closed.
// Start-up is guarded as a whole: an exception that escapes the creation
// of the window or a handler is shown in a box, and the program still
// ends with exit code 0.
// The command line is read first: "--help" and a mistake are answered in a
// message box (a program of the Windows subsystem has no console to print
// to), with exit code 0 for the help and 64 for a mistake, and no window.
#include <windows.h>

#include <exception>
#include <optional>

#include "Changetocon/api/Changetocon.h"
#include "MainWindow.h"
#include "Text.h"
#include "frontend/HeapTuning.h"
#include "app/form/CommandLine.h"

namespace {

namespace form = changetocon::form;
using changetocon::win::MainWindow;

// The user's UI language: Chinese for any Chinese, English for the rest.
form::Language SystemLanguage() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? form::Language::Chinese : form::Language::English;
}

void RunForm(const form::WindowCommandLine& commandLine, form::Language language) {
  // A batch converts package after package: keep their buffers' memory for the next.
  changetocon::frontend::KeepFreedMemoryForReuse();
  MainWindow window(changetocon::win::DefaultFormServices(), form::DefaultFormEngine(), language);
  window.EndProgramWhenDestroyed();
  window.ShowCentred();
  // "Open with" and a drop on the program's icon name packages: they fill
  // the path box; a "convert" verb adds "--convert" to convert them at once.
  window.Open(commandLine.packages, commandLine.convertAtOnce);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Tab, the arrow keys and mnemonics move between the controls as in a dialog.
    if (IsDialogMessageW(window.Handle(), &message)) continue;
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
  const form::WindowCommandLine commandLine =
      form::ParseWindowCommandLine(changetocon::win::ArgumentsOf(GetCommandLineW()));
  const std::optional<form::Language> setting = form::LanguageFromCode(changetocon::win::Utf8(
      changetocon::win::ReadUserString(changetocon::win::kSettingsKey, changetocon::win::kLanguageValue)));
  const form::Language language = form::ChooseLanguage(SystemLanguage(), setting, commandLine.language);
  if (const std::optional<form::CommandLineAnswer> answer = form::AnswerWithoutWindow(commandLine, language)) {
    MessageBoxW(nullptr, changetocon::win::Wide(answer->text).c_str(), L"changetocon-gui",
                MB_OK | (answer->error ? MB_ICONERROR : MB_ICONINFORMATION));
    return answer->exitCode;
  }
  try {
    RunForm(commandLine, language);
  } catch (const std::exception& error) {
    ShowException(changetocon::win::Wide(error.what()));
  } catch (...) {
    ShowException(std::wstring());
  }
  return 0;
}
