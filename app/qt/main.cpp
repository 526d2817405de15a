// Start-up: Qt's own texts in Chinese, create the window, open the packages
// named on the command line ("Open with", a double-click), run the message
// loop until the window is closed.
#include <QTranslator>

#include "MainForm.h"
#include "QtTranslation.h"
#include "StartUp.h"

namespace {

// Form1 names the window only while it exists.
class MainFormScope {
 public:
  explicit MainFormScope(TForm1& form) { Form1 = &form; }
  ~MainFormScope() { Form1 = nullptr; }
  MainFormScope(const MainFormScope&) = delete;
  MainFormScope& operator=(const MainFormScope&) = delete;
};

}  // namespace

int main(int argc, char* argv[]) {
  changetocon::gui::GuardedApplication application(argc, argv);
  // A batch converts package after package: keep their buffers' memory for the next.
  changetocon::KeepFreedMemoryForReuse();
  QTranslator qtTexts;
  changetocon::gui::InstallQtTranslation(qtTexts);
  return changetocon::gui::RunGuarded(
      [&application] {
        TForm1 form;
        const MainFormScope scope(form);
        form.show();
        form.OpenArguments(QApplication::arguments().mid(1));
        application.RunLoop();
      },
      changetocon::gui::ShowException);
}
