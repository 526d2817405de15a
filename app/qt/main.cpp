// Start-up: Qt's own texts in Chinese, create the window, open the packages
// named on the command line ("Open with", a double-click), run the message
// loop until the window is closed.
#include <QTranslator>

#include "MainWindow.h"
#include "QtTranslation.h"
#include "StartUp.h"
#include "frontend/HeapTuning.h"

int main(int argc, char* argv[]) {
  changetocon::gui::GuardedApplication application(argc, argv);
  // The desktop entry's name: Wayland's app id, so the window and its launcher are one.
  QGuiApplication::setDesktopFileName(QStringLiteral("changetocon"));
  // A batch converts package after package: keep their buffers' memory for the next.
  changetocon::KeepFreedMemoryForReuse();
  QTranslator qtTexts;
  changetocon::gui::InstallQtTranslation(qtTexts);
  return changetocon::gui::RunGuarded(
      [&application] {
        changetocon::gui::MainWindow window;
        window.show();
        window.OpenArguments(QApplication::arguments().mid(1));
        application.RunLoop();
      },
      changetocon::gui::ShowException);
}
