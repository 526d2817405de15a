// Start-up is guarded as a whole: an exception that escapes the creation
// of the window or the message loop is shown to the user, and the program
// still ends with exit code 0.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace changetocon::qt {

// Qt cannot carry an exception through its event loop, so one thrown by an
// event handler is caught where Qt delivers events, ends the loop, and is
// thrown again once the loop has returned.
class GuardedApplication : public QApplication {
  Q_OBJECT

 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override;

  // Runs the message loop; rethrows an exception that ended it.
  void RunLoop();

 private:
  std::exception_ptr escaped_;
};

using ExceptionDisplay = std::function<void(const QString& message)>;

// The application's standard exception display: a message box with the message.
void ShowException(const QString& message);

// Runs `body`; an exception it lets out goes to `display` (an empty message
// for anything that is not a std::exception). Returns the exit code: always 0.
int RunGuarded(const std::function<void()>& body, const ExceptionDisplay& display);

}  // namespace changetocon::qt
