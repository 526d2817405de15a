// Start-up guard: whatever a handler or the window's creation throws is
// shown once through the exception display, and the program ends with 0.
#include <QtTest>
#include <stdexcept>
#include <string>

#include "app/qt/StartUp.h"

using namespace changetocon::qt;

namespace {

// Throws from inside Qt's event delivery, as a click handler would.
class ThrowingObject : public QObject {
 public:
  int delivered = 0;
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++delivered;
    throw std::runtime_error("handler failed " + std::to_string(delivered));
  }
};

struct RecordedDisplay {
  QStringList shown;
  ExceptionDisplay Get() {
    return [this](const QString& message) { shown << message; };
  }
};

}  // namespace

class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void normalRunShowsNothing();
  void standardExceptionShownWithItsMessage();
  void otherThrownObjectShownWithEmptyMessage();
  void exceptionInHandlerEndsLoopAndIsShown();
};

void StartUpTest::normalRunShowsNothing() {
  RecordedDisplay display;
  bool ran = false;
  QCOMPARE(RunGuarded([&ran] { ran = true; }, display.Get()), 0);
  QVERIFY(ran);
  QVERIFY(display.shown.isEmpty());
}

void StartUpTest::standardExceptionShownWithItsMessage() {
  RecordedDisplay display;
  QCOMPARE(RunGuarded([] { throw std::runtime_error("窗口无法创建"); }, display.Get()), 0);
  QCOMPARE(display.shown, QStringList{QStringLiteral("窗口无法创建")});
}

void StartUpTest::otherThrownObjectShownWithEmptyMessage() {
  RecordedDisplay display;
  QCOMPARE(RunGuarded([] { throw 42; }, display.Get()), 0);
  QCOMPARE(display.shown, QStringList{QString()});
}

void StartUpTest::exceptionInHandlerEndsLoopAndIsShown() {
  auto* application = qobject_cast<GuardedApplication*>(QCoreApplication::instance());
  QVERIFY(application != nullptr);
  ThrowingObject target;
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  RecordedDisplay display;
  // Without the guard the exception would cross Qt's frames; with it, the
  // loop ends and the first throw is shown, once.
  QCOMPARE(RunGuarded([application] { application->RunLoop(); }, display.Get()), 0);
  QCOMPARE(display.shown, QStringList{QStringLiteral("handler failed 1")});
  QVERIFY(target.delivered >= 1);
}

int main(int argc, char* argv[]) {
  GuardedApplication application(argc, argv);
  StartUpTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "startup_test.moc"
