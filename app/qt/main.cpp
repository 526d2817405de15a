// Start-up: the command line is read first, so that "--help" and a
// mistake are answered without a window (or a display); then the
// language is chosen, Qt's own texts follow it, the window is made with
// the packages named on the command line ("Open with", a double-click),
// and the message loop runs until the window is closed.
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "FormServices.h"
#include "MainWindow.h"
#include "QtTranslation.h"
#include "StartUp.h"
#include "frontend/HeapTuning.h"
#include "app/form/CommandLine.h"

namespace {

namespace form = changetocon::form;

// The language of the locale, as a program's messages take it.
std::optional<form::Language> SystemLanguage() {
  return form::LanguageOfLocaleVariables(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::optional<form::Language> SettingLanguage(const changetocon::qt::FormServices& services) {
  if (!services.loadLanguage) return std::nullopt;
  return form::LanguageFromCode(services.loadLanguage().toStdString());
}

}  // namespace

int main(int argc, char* argv[]) {
  // The arguments as the system gave them: on Linux a path is its bytes.
  // The window takes no toolkit options: Qt's own are set through its
  // environment variables (QT_QPA_PLATFORM and the like).
  const std::vector<std::filesystem::path> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const form::WindowCommandLine commandLine = form::ParseWindowCommandLine(arguments);
  changetocon::qt::FormServices services = changetocon::qt::DefaultFormServices();
  const form::Language language = form::ChooseLanguage(SystemLanguage(), SettingLanguage(services), commandLine.language);
  if (const std::optional<form::CommandLineAnswer> answer = form::AnswerWithoutWindow(commandLine, language)) {
    std::fputs(answer->text.c_str(), answer->error ? stderr : stdout);
    return answer->exitCode;
  }

  // Qt sees only the program's name: the arguments are read above, and Qt
  // must not take a package after "--" for one of its own options.
  int qtArgumentCount = argc > 0 ? 1 : 0;
  changetocon::qt::GuardedApplication application(qtArgumentCount, argv);
  // The desktop entry's name: Wayland's app id, so the window and its launcher are one.
  QGuiApplication::setDesktopFileName(QStringLiteral("changetocon"));
  // A batch converts package after package: keep their buffers' memory for the next.
  changetocon::frontend::KeepFreedMemoryForReuse();
  QTranslator qtTexts;
  changetocon::qt::UseWindowLanguage(qtTexts, language);
  return changetocon::qt::RunGuarded(
      [&application, &services, &commandLine, language] {
        changetocon::qt::MainWindow window(std::move(services), form::DefaultFormEngine(), language);
        window.show();
        window.Open(commandLine.packages, commandLine.convertAtOnce);
        application.RunLoop();
      },
      changetocon::qt::ShowException);
}
