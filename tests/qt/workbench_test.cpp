// What the Qt window adds for a technician away from its form: the box
// that says why a folder did not open, the caption's percentage while a
// batch runs (restored after), and the settings menu that sets the unpack
// limit and keeps it.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <thread>

#include "app/qt/MainWindow.h"
#include "tests/qt/FakeUser.h"
#include "tests/qt/SlowEngine.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;
using namespace changetocon;
using namespace changetocon::testing;
using changetocon::qt::MainWindow;

namespace {

// Made 64 bits wide before the shift, since 4 * kGB is 4294967296, one more than 32 bits can hold.
constexpr std::uint64_t kGB = std::uint64_t{1} << 30;

// Like a user starting the program with a limit kept from an earlier run: the remembered text is
// put into the user before the form is constructed from its services. An empty text stands for
// nothing remembered.
struct Window {
  FakeUser user;
  MainWindow form;
  explicit Window(form::FormEngine engine = form::DefaultFormEngine(), QString rememberedLimit = {})
      : user(Remembering(std::move(rememberedLimit))), form(user.Services(), std::move(engine)) {
    form.show();
  }
  // Static because it runs in the initializer list, where it supplies the user member itself.
  static FakeUser Remembering(QString limit) {
    FakeUser user;
    user.rememberedImageLimit = std::move(limit);
    return user;
  }
  void Choose(const QStringList& files) {
    user.answers.push_back(files);
    form.browseButton->click();
  }
};

// Finds an entry of the limit submenu by its exact label. Null means that the submenu or the label
// is missing. The action belongs to the menu's side, so the menu has to stay alive while a test
// uses it.
QAction* LimitAction(QMenu& menu, const QString& label) {
  QMenu* limits = menu.findChild<QMenu*>(QStringLiteral("imageLimitMenu"));
  if (limits == nullptr) return nullptr;
  for (QAction* action : limits->actions()) {
    if (action->text() == label) return action;
  }
  return nullptr;
}

}  // namespace

class WorkbenchTest : public QObject {
  Q_OBJECT

 private slots:
  void folderThatDoesNotOpenSaysWhyWithItsPath();
  void captionCarriesThePercentageWhileTheBatchRuns();
  void settingsMenuSetsTheLimitAndKeepsIt();
  void rememberedLimitIsTickedAndUsed();
};

void WorkbenchTest::folderThatDoesNotOpenSaysWhyWithItsPath() {
  TempDir dir;
  WriteFile(dir / "abc.001", BuildPackage({{"abc.SET", ToBytes("settings")}}));
  Window w;
  w.user.openFolderAnswer = true;
  // The user agrees to open the folder, and the attempt is then made to fail for want of a file
  // manager.
  w.user.openFolderFailure = form::FolderNotOpened{.cause = form::FolderNotOpened::Cause::NoFileManager};
  w.Choose({ToQString(dir / "abc.001")});
  w.form.convertButton->click();
  QVERIFY(Settle(w.form));
  QCOMPARE(w.user.openedFolders, QStringList{ToQString(dir.path())});
  // The first box is the conversion's result, the second the failure to open. The attempt itself
  // is still recorded in openedFolders.
  QCOMPARE(w.user.messages.size(), std::size_t{2});
  QCOMPARE(w.user.messages[1].text, QStringLiteral("无法打开文件夹"));
  QVERIFY2(w.user.messages[1].details.startsWith(ToQString(dir.path()) + QStringLiteral("\n")),
           qPrintable(w.user.messages[1].details));
  QVERIFY(w.user.messages[1].details.contains(QStringLiteral("文件管理器")));
}

void WorkbenchTest::captionCarriesThePercentageWhileTheBatchRuns() {
  TempDir dir;
  SlowEngine engine;
  Window w(engine.Engine());
  // Taken before the work starts, to serve both as the tail of the busy caption and as the text
  // that must be back at the end.
  const QString caption = w.form.windowTitle();
  w.Choose({ToQString(dir / "a.001"), ToQString(dir / "b.001")});
  w.form.convertButton->click();
  // A quarter of the first of two packages: an eighth of the batch.
  QVERIFY(RunUntil([&] { return w.form.windowTitle() == QStringLiteral("12% — ") + caption; }));
  // The engine was held until here, so the percentage could not move on before it was seen. 0.25 /
  // 2 is 12.5 percent, shown as 12.
  engine.Release();
  QVERIFY(Settle(w.form));
  QCOMPARE(w.form.windowTitle(), caption);
}

void WorkbenchTest::settingsMenuSetsTheLimitAndKeepsIt() {
  Window w;
  QCOMPARE(w.form.State().imageLimit, kDefaultImageLimit);
  const std::unique_ptr<QMenu> menu = w.form.SettingsMenu();
  QAction* standard = LimitAction(*menu, QStringLiteral("1 GB（默认）"));
  QVERIFY(standard != nullptr);
  QVERIFY(standard->isChecked());
  QAction* larger = LimitAction(*menu, QStringLiteral("4 GB"));
  QVERIFY(larger != nullptr);
  QVERIFY(!larger->isChecked());
  // trigger() runs the connected handlers before it returns, so both the form's state and the
  // remembered text can be checked straight away. The limit is kept as a plain count of bytes.
  larger->trigger();
  QCOMPARE(w.form.State().imageLimit, 4 * kGB);
  QCOMPARE(w.user.rememberedImageLimit, QStringLiteral("4294967296"));
  // A right click on the form's panel (outside its text boxes) brings the same menu.
  QString shown;
  // Scheduled before the right click, because the menu holds up sendEvent until it is closed. The
  // timer fires while the menu is open, notes its name and closes it. With no popup open, shown
  // stays empty and the comparison fails.
  QTimer::singleShot(50, [&shown] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      shown = popup->objectName();
      popup->close();
    }
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), w.form.panel->mapToGlobal(QPoint(5, 5)));
  QCoreApplication::sendEvent(w.form.panel, &click);
  QCOMPARE(shown, QStringLiteral("settingsMenu"));
}

void WorkbenchTest::rememberedLimitIsTickedAndUsed() {
  TempDir dir;
  // A package that unpacks past a limit kept from an earlier run is
  // refused, the limit said in MB.
  WriteFile(dir / "abc.001", BuildPackage({{"abc.SET", Bytes(3 << 19, 'x')}}));
  // 1048576 is 1 << 20, exactly 1 MB. The package's single member is 3 << 19 = 1572864 bytes, one
  // and a half times that, so it goes past this limit but is far below the default of 1 GB.
  Window w(form::DefaultFormEngine(), QStringLiteral("1048576"));
  QCOMPARE(w.form.State().imageLimit, std::uint64_t{1} << 20);
  const std::unique_ptr<QMenu> menu = w.form.SettingsMenu();
  // 1 MB has an entry in the menu, ticked in place of the default.
  QAction* kept = LimitAction(*menu, QStringLiteral("1 MB"));
  QVERIFY(kept != nullptr);
  QVERIFY(kept->isChecked());
  QVERIFY(!LimitAction(*menu, QStringLiteral("1 GB（默认）"))->isChecked());
  w.Choose({ToQString(dir / "abc.001")});
  QVERIFY(Settle(w.form));
  w.form.convertButton->click();
  QVERIFY(Settle(w.form));
  // The refusal comes as a single box, and its text gives the limit as 1 MB and not in bytes.
  QCOMPARE(w.user.messages.size(), std::size_t{1});
  QVERIFY2(w.user.messages[0].text.contains(QStringLiteral("解压后超过 1 MB；")), qPrintable(w.user.messages[0].text));
}

QTEST_MAIN(WorkbenchTest)
#include "workbench_test.moc"
