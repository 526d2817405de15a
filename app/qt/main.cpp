// Start-up: create the window, run the message loop until it is closed.
#include "MainForm.h"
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
  return changetocon::gui::RunGuarded(
      [&application] {
        TForm1 form;
        const MainFormScope scope(form);
        form.show();
        application.RunLoop();
      },
      changetocon::gui::ShowException);
}
