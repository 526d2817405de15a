#include "StartUp.h"

#include <QMessageBox>
#include <utility>

namespace changetocon::qt {

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Keep the first one; the loop is ending anyway.
    if (!escaped_) escaped_ = std::current_exception();
    exit(0);
    return true;
  }
}

void GuardedApplication::RunLoop() {
  // An exception caught before the loop started has already ended the program.
  if (!escaped_) exec();
  if (escaped_) std::rethrow_exception(std::exchange(escaped_, nullptr));
}

void ShowException(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message, QMessageBox::Ok);
  box.exec();
}

int RunGuarded(const std::function<void()>& body, const ExceptionDisplay& display) {
  try {
    body();
  } catch (const std::exception& error) {
    display(QString::fromUtf8(error.what()));
  } catch (...) {
    display(QString());
  }
  return 0;
}

}  // namespace changetocon::qt
