// The window while engine work runs: it keeps answering and painting, its
// commands are disabled, the bar and the cancel button show, cancel and
// closing stop the work with nothing written; batches end in one summary;
// results say where they went; the command line, the remembered folder,
// the minimum size and Qt's own texts in Chinese.
#include <QFileDialog>
#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "app/qt/MainWindow.h"
#include "app/qt/QtTranslation.h"
#include "app/form/FormLayout.h"
#include "tests/qt/FakeUser.h"
#include "tests/qt/SlowEngine.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;
using namespace changetocon;
using namespace changetocon::testing;
using changetocon::qt::MainWindow;
using namespace std::chrono_literals;

namespace {

// Incompressible bytes: a package of megabytes that stays megabytes on disk,
// so reading it takes many pieces.
Bytes Noise(std::size_t size) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 random(7);
  Bytes bytes(size);
  // Each 32-bit draw is cut to its low 8 bits, which still spreads the values evenly and leaves a
  // compressor nothing to shorten.
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A fake user and the form wired to its services. The user is declared first because the form's
// constructor takes user.Services(); members are destroyed in reverse order, so the form also goes
// first. With no engine given, the form gets the default one. A test that must hold or watch the
// work passes its own.
struct Window {
  FakeUser user;
  MainWindow form;
  explicit Window(form::FormEngine engine = form::DefaultFormEngine()) : form(user.Services(), std::move(engine)) {
    form.show();
  }
  // Queues the answer before the press, because click() runs the button's handler before it
  // returns. Nothing here waits for work the choice may start: a test that reads the outcome of
  // that work has to call Settle, or poll, afterwards.
  void Choose(const QStringList& files) {
    user.answers.push_back(files);
    form.browseButton->click();
  }
};

}  // namespace

// QtTest runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name without the suffix. A failed QVERIFY or QCOMPARE returns from the
// slot at once, so whatever a window depends on, such as its engine, is declared ahead of it and
// outlives it on that path too.
class WorkTest : public QObject {
  Q_OBJECT

 private slots:
  void windowAnswersWhileEngineRuns();
  void cancelStopsRealConversionWithNothingWritten();
  void closingWhileBusyCancelsAndWaits();
  void batchFromDialogEndsInOneSummary();
  void droppedFolderBecomesBatch();
  void batchListFillsThePaneFailuresFirst();
  void boxOffersFolderAndOpensIt();
  void chosenPackageShowsFacts();
  void commandLineFillsPathAndConvertsWithTheFlag();
  void lastFolderIsRememberedAndUsed();
  void minimumSizeKeepsEveryControl();
  void workPaneUnfoldsWithTheHeightAndListsThePlan();
  void windowHasIcon();
  void qtTextsLocale_data();
  void qtTextsLocale();
  void qtOwnTextsAreChinese();
};

// The engine stays inside its call until Release, which gives the test thread a stretch in which
// the form is certain to be busy. Checks between WaitEntered and Release see the working form,
// those after Settle the idle one. No abc.001 is written to the folder; the path is there for the
// form to name.
void WorkTest::windowAnswersWhileEngineRuns() {
  TempDir dir;
  SlowEngine engine;
  Window w(engine.Engine());
  w.Choose({ToQString(dir / "abc.001")});
  QVERIFY(Settle(w.form));
  w.form.convertButton->click();
  QVERIFY(engine.WaitEntered());
  // The loop goes on: the progress posted from the worker reaches the bar.
  QVERIFY(RunUntil([&] { return w.form.progressBar->isVisible(); }));
  // The engine is held after reporting a quarter of the package, so the bar rests at 25 instead of
  // running past the check.
  QCOMPARE(w.form.progressBar->value(), 25);
  QVERIFY(!w.form.convertButton->isEnabled());
  QVERIFY(!w.form.browseButton->isEnabled());
  QVERIFY(!w.form.tablesGroup->isEnabled());
  QVERIFY(w.form.cancelButton->isVisible());
  QVERIFY(w.form.cancelButton->isEnabled());
  QVERIFY2(w.form.statusLabel->text().startsWith(QStringLiteral("正在转换 abc.001")),
           qPrintable(w.form.statusLabel->text()));
  // It paints: a grab renders the busy window while the engine still runs.
  QVERIFY(!w.form.grab().isNull());
  // A second press while busy starts nothing.
  QTest::mouseClick(w.form.convertButton, Qt::LeftButton);
  engine.Release();
  QVERIFY(Settle(w.form));
  // Counts entries into the engine over the whole test: a second one would mean that the press on
  // the disabled button had started another conversion.
  QCOMPARE(engine.entered, 1);
  QVERIFY(w.form.convertButton->isEnabled());
  QVERIFY(!w.form.cancelButton->isVisible());
  QVERIFY(!w.form.progressBar->isVisible());
  QCOMPARE(w.user.messages.size(), std::size_t{1});
  QCOMPARE(w.user.messages[0].text, QStringLiteral("转换完成"));
}

// Wraps the real conversion so that the worker stops inside its first progress report, presses
// cancel while it is held there, then lets it go on. That fixes the order of events: the cancel
// arrives in mid-conversion however fast the machine is.
void WorkTest::cancelStopsRealConversionWithNothingWritten() {
  TempDir dir;
  WriteFile(dir / "abc.001", BuildPackage({{"abc.SET", Noise(6u << 20)}, {"abc.CNT", ToBytes("rows")}}));
  // The real engine, held at its first progress report until the cancel is pressed.
  std::mutex mutex;
  // This state is shared with the worker, which reaches it by reference through the wrapper below,
  // so it is declared before the Window and outlives it.
  std::condition_variable changed;
  bool reported = false;
  bool pressed = false;
  form::FormEngine engine = form::DefaultFormEngine();
  // The capture list copies the real function into real before the assignment replaces
  // engine.convert. Taking engine.convert by reference instead would leave the wrapper calling
  // whatever the member holds later, not the function it wraps.
  engine.convert = [&, real = engine.convert](const fs::path& package, const fs::path& output,
                                              const ConvertOptions& tables, const EngineOptions& options) {
    EngineOptions held = options;
    // Runs on the worker. pressed is never set back to false, so only reports made before the
    // cancel wait; later ones pass straight through.
    held.readProgress = [&, progress = options.readProgress](std::uint64_t read, std::uint64_t total) {
      std::unique_lock lock(mutex);
      reported = true;
      changed.notify_all();
      changed.wait(lock, [&] { return pressed; });
      // The form's own callback is called without the mutex, so the test thread can take the lock
      // in the meantime however long the callback needs.
      lock.unlock();
      if (progress) progress(read, total);
    };
    return real(package, output, tables, held);
  };
  Window w(std::move(engine));
  w.Choose({ToQString(dir / "abc.001")});
  QVERIFY(Settle(w.form));
  w.form.convertButton->click();
  // Polls the flag instead of waiting on the condition variable, since the test thread also has to
  // keep the form's events running.
  QVERIFY(RunUntil([&] {
    const std::lock_guard lock(mutex);
    return reported;
  }));
  QTest::mouseClick(w.form.cancelButton, Qt::LeftButton);
  // The worker is still held, so the form has to show the cancel before the engine can react to
  // it; the button goes off so that a second press has no effect.
  QVERIFY(w.form.State().cancelling);
  QVERIFY(!w.form.cancelButton->isEnabled());
  {
    // pressed changes under the mutex. Otherwise the change could fall between the worker's check
    // of the flag and its going to sleep, and the wake-up would be lost.
    const std::lock_guard lock(mutex);
    pressed = true;
    changed.notify_all();
  }
  QVERIFY(Settle(w.form));
  QVERIFY2(w.user.messages.empty(), "a cancelled conversion is no failure");
  QCOMPARE(w.form.statusLabel->text(), QStringLiteral("已取消，没有写入任何文件"));
  // The package is the one file left: neither a finished member nor a partly written file stays
  // behind.
  QCOMPARE(dir.FileNames(), std::vector<std::string>{"abc.001"});
}

// Closes the window while the engine is held. The test never calls Release, so the cancel sent by
// closing is what has to end the work.
void WorkTest::closingWhileBusyCancelsAndWaits() {
  TempDir dir;
  SlowEngine engine;
  {
    // The window lives in an inner scope, so it is destroyed while the engine and the folder still
    // exist.
    Window w(engine.Engine());
    w.Choose({ToQString(dir / "abc.001")});
    QVERIFY(Settle(w.form));
    w.form.convertButton->click();
    QVERIFY(engine.WaitEntered());
    QVERIFY(w.form.close());
    // Close returned only once the worker had stopped.
    QVERIFY(engine.sawCancel);
    QVERIFY(!w.form.Working());
    // Delivers what the worker may have posted before it stopped; a late result box would then be
    // recorded in messages and fail the next check.
    QCoreApplication::processEvents();
    QVERIFY(w.user.messages.empty());
  }
}

// Several packages from the dialog are one batch that ends in one results
// view, its headline on the status line; how the headline and the rows add
// up is the model's test.
void WorkTest::batchFromDialogEndsInOneSummary() {
  TempDir dir;
  // Three different cases: a plain package, a file that is no package, and a package whose two
  // members share the name c.SET.
  WriteFile(dir / "a.001", BuildPackage({{"a.SET", ToBytes("one")}}));
  WriteFile(dir / "b.001", ToBytes("not a package"));
  WriteFile(dir / "c.001", BuildPackage({{"c.SET", ToBytes("three")}, {"c.SET", ToBytes("again")}}));
  Window w;
  w.Choose({ToQString(dir / "a.001"), ToQString(dir / "b.001"), ToQString(dir / "c.001")});
  QVERIFY(w.user.dialogs.back().several);
  QCOMPARE(w.form.pathBox->text(), QStringLiteral("3 个文件：a.001、b.001、c.001"));
  // Pressed with no Settle after the choice, so the batch must not depend on the form having
  // finished looking at the packages.
  w.form.convertButton->click();
  QVERIFY(Settle(w.form));
  // A batch brings up no message box, not even for b.001. Its failure is one of the three rows
  // checked below.
  QVERIFY(w.user.messages.empty());
  QCOMPARE(w.user.batches.size(), std::size_t{1});
  const form::BatchResults& results = w.user.batches[0];
  QCOMPARE(results.rows.size(), std::size_t{3});
  QCOMPARE(w.form.statusLabel->toolTip(), QString::fromStdString(results.headline));
}

// With the height for it, the batch is a list in the window: failures
// first and in red, the chosen row's whole text under it, the filter
// hides the rest; at the form's size the line over the pane keeps the counts.
void WorkTest::batchListFillsThePaneFailuresFirst() {
  TempDir dir;
  WriteFile(dir / "a.001", BuildPackage({{"a.SET", ToBytes("one")}}));
  WriteFile(dir / "b.001", BuildPackage({{"b.SET", ToBytes("two")}, {"b.SET", ToBytes("again")}}));
  WriteFile(dir / "c.001", ToBytes("not a package"));
  Window w;
  // This is 200 past the height at which the pane unfolds, so the list has room before anything is
  // chosen.
  w.form.resize(607, form::kClientHeight + form::kWorkPaneUnfoldsAt + 200);
  w.Choose({ToQString(dir / "a.001"), ToQString(dir / "b.001"), ToQString(dir / "c.001")});
  QVERIFY(Settle(w.form));
  QVERIFY2(!w.form.paneFilter->isVisible(), "the plan has no filter");
  w.form.convertButton->click();
  QVERIFY(Settle(w.form));
  QVERIFY(w.form.paneFilter->isVisible());
  QVERIFY(w.form.paneDetails->isVisible());
  QCOMPARE(w.form.workPane->topLevelItemCount(), 3);
  // Chosen as a, b, c but listed as c, b, a: the failure leads, b.001 with its repeated member
  // name follows, and the plain a.001 comes last.
  QCOMPARE(w.form.workPane->topLevelItem(0)->text(0), QStringLiteral("c.001"));
  QCOMPARE(w.form.workPane->topLevelItem(0)->text(1), QStringLiteral("失败"));
  QCOMPARE(w.form.workPane->topLevelItem(0)->foreground(0).color(), QColor(0xb0, 0, 0));
  QCOMPARE(w.form.workPane->topLevelItem(1)->text(0), QStringLiteral("b.001"));
  QCOMPARE(w.form.workPane->topLevelItem(2)->text(0), QStringLiteral("a.001"));
  QVERIFY2(w.form.planLabel->text().startsWith(QStringLiteral("已处理 3/3 个包：失败 1 个")),
           qPrintable(w.form.planLabel->text()));
  const form::BatchList& list = *w.form.State().batch;
  w.form.workPane->setCurrentItem(w.form.workPane->topLevelItem(1));
  // Rows() has the same order as the unfiltered pane, so index 1 is the b.001 row selected above.
  // Its details name the repeated member.
  QCOMPARE(w.form.paneDetails->toPlainText(), QString::fromStdString(list.Rows()[1].details));
  QVERIFY(w.form.paneDetails->toPlainText().contains(QStringLiteral("b.SET")));
  w.form.paneFilter->click();
  QVERIFY(w.form.State().failuresOnly);
  // b.001 was converted, so it does not count as a failure and the filter hides it together with
  // a.001, although its details have something to report.
  QCOMPARE(w.form.workPane->topLevelItemCount(), 1);
  QCOMPARE(w.form.workPane->topLevelItem(0)->text(0), QStringLiteral("c.001"));
  // Going back to the form's own size folds the pane. The window is visible, so the resize is
  // handled before the call returns and the checks need no wait.
  w.form.resize(form::kClientWidth, form::kClientHeight);
  QVERIFY(!w.form.paneFilter->isVisible());
  QVERIFY(w.form.planLabel->isVisible());
  // Folded, the line's tooltip tells the failures and why.
  QVERIFY2(w.form.planLabel->toolTip().startsWith(QStringLiteral("c.001：")), qPrintable(w.form.planLabel->toolTip()));
  // A new choice shows its plan again, in the plan's columns.
  w.form.resize(607, form::kClientHeight + form::kWorkPaneUnfoldsAt + 200);
  w.Choose({ToQString(dir / "a.001")});
  QVERIFY(Settle(w.form));
  // The filter was left on by the click above, yet its button must not stay once the pane shows a
  // plan instead of results.
  QVERIFY(!w.form.paneFilter->isVisible());
  QCOMPARE(w.form.workPane->headerItem()->text(0), QStringLiteral("文件"));
}

// Drops a folder with two packages and a text file. The text file has to be passed over, which
// makes the expected count 2, not 3.
void WorkTest::droppedFolderBecomesBatch() {
  TempDir dir;
  fs::create_directory(dir / "week");
  WriteFile(dir / "week" / "x.001", BuildPackage({{"x.SET", ToBytes("x")}}));
  WriteFile(dir / "week" / "y.001", BuildPackage({{"y.SET", ToBytes("y")}}));
  WriteFile(dir / "week" / "notes.txt", ToBytes("not a package"));
  Window w;
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(ToQString(dir / "week"))});
  // The drag events are built by hand and sent to the form directly; sendEvent returns after the
  // form has handled them, so each result can be checked at once.
  QDragEnterEvent enter(QPoint(200, 70), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Starts from refused, so the acceptance checked below has to come from the form.
  enter.setAccepted(false);
  QCoreApplication::sendEvent(&w.form, &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(QPointF(200, 70), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w.form, &drop);
  QCOMPARE(w.form.pathBox->text(), QStringLiteral("2 个文件：x.001、y.001"));
  w.form.convertButton->click();
  QVERIFY(Settle(w.form));
  QCOMPARE(w.user.batches.size(), std::size_t{1});
  QCOMPARE(w.user.batches[0].headline, std::string("共 2 个包：2 个完成"));
  // The folder reported is the dropped one, where the packages lie, and not its parent.
  QCOMPARE(w.user.batches[0].folder, std::optional<fs::path>(dir / "week"));
}

void WorkTest::boxOffersFolderAndOpensIt() {
  TempDir dir;
  WriteFile(dir / "abc.001", BuildPackage({{"abc.SET", ToBytes("settings")}, {"abc.ppp", ToBytes("ppp member")}}));
  Window w;
  // Has to be set before the conversion, because the box at its end is answered without any
  // further step from the test.
  w.user.openFolderAnswer = true;
  w.Choose({ToQString(dir / "abc.001")});
  w.form.convertButton->click();
  QVERIFY(Settle(w.form));
  QCOMPARE(w.user.messages.size(), std::size_t{1});
  QCOMPARE(w.user.messages[0].text, QStringLiteral("转换完成"));
  // Two members went in and two files are reported. The name checked next is abc.set: the member's
  // capitals are not kept.
  QVERIFY2(w.user.messages[0].details.startsWith(QStringLiteral("已写出 2 个文件到 ") + ToQString(dir.path())),
           qPrintable(w.user.messages[0].details));
  QVERIFY(w.user.messages[0].details.contains(QStringLiteral("abc.set")));
  QCOMPARE(w.user.openedFolders, QStringList{ToQString(dir.path())});
  // The status line keeps the result once the box has gone.
  QVERIFY2(w.form.statusLabel->toolTip().startsWith(QStringLiteral("转换完成：已写出 2 个文件到 ")),
           qPrintable(w.form.statusLabel->toolTip()));
}

void WorkTest::chosenPackageShowsFacts() {
  TempDir dir;
  // A 4 x 2 pattern: rows of 2 bytes behind a header row of 2.
  const Bytes pattern = {4, 0, 2, 0, 1, 2, 3, 4};
  // The pattern's leading values 4 and 2 have to come back as the size 4 × 2 at the head of the
  // facts.
  WriteFile(dir / "abc.001", BuildPackage({{"abc.PAT", pattern}, {"abc.SET", ToBytes("settings")}}));
  Window w;
  w.Choose({ToQString(dir / "abc.001")});
  QVERIFY(Settle(w.form));
  const QString facts = w.form.factsLabel->text();
  QVERIFY2(facts.startsWith(QStringLiteral("图案 4 × 2，")), qPrintable(facts));
  QVERIFY2(facts.contains(QStringLiteral("不写出 .dst")), qPrintable(facts));
  // Choosing a package reads it and writes nothing, so the folder is as it was.
  QCOMPARE(dir.FileNames(), std::vector<std::string>{"abc.001"});
}

// Paths on the command line fill the form and wait for the button; with --convert ahead of them
// the work starts by itself. The first window covers one package, the second covers two, without
// the flag and then with it.
void WorkTest::commandLineFillsPathAndConvertsWithTheFlag() {
  TempDir dir;
  WriteFile(dir / "a.001", BuildPackage({{"a.SET", ToBytes("one")}}));
  WriteFile(dir / "b.001", BuildPackage({{"b.SET", ToBytes("two")}}));
  {
    Window w;
    w.form.OpenArguments({ToQString(dir / "a.001")});
    QCOMPARE(w.form.pathBox->text(), ToQString(dir / "a.001"));
    QVERIFY(Settle(w.form));
    QVERIFY(w.user.messages.empty());
    // The list is unchanged after Settle, so no .set file was written just by opening the package.
    QCOMPARE(dir.FileNames(), (std::vector<std::string>{"a.001", "b.001"}));
  }
  Window w;
  w.form.OpenArguments({ToQString(dir / "a.001"), ToQString(dir / "b.001")});
  QVERIFY(Settle(w.form));
  QVERIFY2(w.user.messages.empty(), "several packages wait for the convert button too");
  QCOMPARE(w.form.State().packages.size(), std::size_t{2});
  // The same two packages again, now with the flag. Two packages make a batch, so the outcome is
  // looked for in batches and not in messages.
  w.form.OpenArguments({QStringLiteral("--convert"), ToQString(dir / "a.001"), ToQString(dir / "b.001")});
  QVERIFY(Settle(w.form));
  QCOMPARE(w.user.batches.size(), std::size_t{1});
  QCOMPARE(w.user.batches[0].headline, std::string("共 2 个包：2 个完成"));
  QCOMPARE(dir.FileNames(), (std::vector<std::string>{"a.001", "a.set", "b.001", "b.set"}));
}

void WorkTest::lastFolderIsRememberedAndUsed() {
  TempDir dir;
  FakeUser user;
  user.rememberedFolder = QStringLiteral("/patterns/2026");
  // Built without the Window helper, which constructs user and form together and leaves no moment
  // to set the remembered folder first.
  MainWindow form(user.Services());
  user.answers.push_back({ToQString(dir / "abc.001")});
  form.browseButton->click();
  QVERIFY(Settle(form));
  QCOMPARE(user.dialogs.back().startFolder, QStringLiteral("/patterns/2026"));
  QCOMPARE(user.savedFolders, QStringList{ToQString(dir.path())});
  // No answer is queued for this press. What counts is the folder the dialog was asked to start
  // in: the one just chosen from has taken the remembered one's place.
  form.browseButton->click();
  QCOMPARE(user.dialogs.back().startFolder, ToQString(dir.path()));
}

void WorkTest::minimumSizeKeepsEveryControl() {
  Window w;
  const QSize formSize(form::kClientWidth, form::kClientHeight);
  QCOMPARE(w.form.minimumSize(), formSize);
  // Asking for less than the minimum gives the minimum.
  w.form.resize(200, 100);
  QCOMPARE(w.form.size(), formSize);
  // 200 wider and 68 taller than the form: each control where the form
  // has it, moved or grown by that.
  w.form.resize(form::kClientWidth + 200, form::kClientHeight + 68);
  // adjusted moves the right edge alone, so the path box grows by 200. translated moves the whole
  // rectangle, so the browse button keeps its size and its distance from the right edge.
  QCOMPARE(w.form.pathBox->geometry(), WidgetPlace(form::FormPart::PathBox).adjusted(0, 0, 200, 0));
  QCOMPARE(w.form.browseButton->geometry(), WidgetPlace(form::FormPart::Browse).translated(200, 0));
  // Convert keeps its place across the form: half the extra width.
  QCOMPARE(w.form.convertButton->geometry(), WidgetPlace(form::FormPart::Convert).translated(100, 68));
  QCOMPARE(w.form.outputButton->geometry(), WidgetPlace(form::FormPart::OutputChoose).translated(200, 68));
  // The status line does both: it moves down by the extra 68 and its right edge follows the extra
  // 200.
  QCOMPARE(w.form.statusLabel->geometry(),
           WidgetPlace(form::FormPart::StatusLine).translated(0, 68).adjusted(0, 0, 200, 0));
}

// The plan of a chosen package: one line at the form's size, the whole
// plan in its tooltip, and a row per file once the window is tall enough.
void WorkTest::workPaneUnfoldsWithTheHeightAndListsThePlan() {
  TempDir dir;
  // p.set already exists, so one of the two planned files is a replacement. Its old content is 12
  // bytes long and the new member 1 byte, so the 12 in the tooltip is the size of the file about
  // to be replaced.
  WriteFile(dir / "p.001", BuildPackage({{"p.SET", ToBytes("s")}, {"p.YAR", Bytes(4, 0)}}));
  WriteFile(dir / "p.set", ToBytes("old settings"));
  Window w;
  w.Choose({ToQString(dir / "p.001")});
  // The line names the folder; cut to the label's width where it is long.
  QTRY_COMPARE(QString::fromStdString(w.form.State().planLine),
               QStringLiteral("将写出 2 个文件到 ") + ToQString(dir.path()) + QStringLiteral("，替换 1 个"));
  QVERIFY(w.form.planLabel->text().startsWith(QStringLiteral("将写出 2 个文件到 ")));
  QVERIFY(!w.form.workPane->isVisible());
  QVERIFY(w.form.planLabel->isVisible());
  QVERIFY(w.form.planLabel->toolTip().contains(QStringLiteral("p.set  替换  12 字节")));

  w.form.resize(form::kClientWidth, form::kClientHeight + form::kWorkPaneUnfoldsAt + 200);
  QVERIFY(w.form.workPane->isVisible());
  // The expected place is worked out from the window's present size, because the pane's rectangle
  // depends on it.
  QCOMPARE(w.form.workPane->geometry(), WidgetPlace(form::FormPart::WorkPane, w.form.width(), w.form.height()));
  QCOMPARE(w.form.workPane->topLevelItemCount(), 2);
  QCOMPARE(w.form.workPane->headerItem()->text(0), QStringLiteral("文件"));
  // p.yar heads the list although p.SET comes first in the package, so the replaced p.set is row
  // 1.
  QCOMPARE(w.form.workPane->topLevelItem(0)->text(0), QStringLiteral("p.yar"));
  QCOMPARE(w.form.workPane->topLevelItem(1)->text(1), QStringLiteral("替换"));
  w.form.resize(form::kClientWidth, form::kClientHeight);
  QVERIFY(!w.form.workPane->isVisible());
}

void WorkTest::windowHasIcon() {
  Window w;
  QVERIFY(!w.form.windowIcon().isNull());
  // An icon made from a file name is not null even when the file cannot be read, so the null check
  // alone would not notice a missing image.
  QVERIFY(!w.form.windowIcon().availableSizes().isEmpty());
}

// Each row pairs a system locale with the name expected from QtTextsLocale. Locales that are not
// Chinese fall to zh_CN, while Taiwan keeps zh_TW.
void WorkTest::qtTextsLocale_data() {
  QTest::addColumn<QLocale>("system");
  QTest::addColumn<QString>("name");
  QTest::newRow("English system: the form's Chinese") << QLocale(QLocale::English, QLocale::UnitedStates) << "zh_CN";
  QTest::newRow("C locale") << QLocale::c() << "zh_CN";
  QTest::newRow("mainland") << QLocale(QLocale::Chinese, QLocale::China) << "zh_CN";
  QTest::newRow("Taiwan") << QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
                          << "zh_TW";
}

void WorkTest::qtTextsLocale() {
  // Column name and type must both match addColumn in the _data slot; QtTest aborts on a mismatch.
  QFETCH(QLocale, system);
  QFETCH(QString, name);
  QCOMPARE(qt::QtTextsLocale(system).name(), name);
}

void WorkTest::qtOwnTextsAreChinese() {
  QTranslator translator;
  // An English system is passed on purpose: the Chinese texts must not depend on the system's
  // language.
  QVERIFY2(qt::InstallQtTranslation(translator, QLocale(QLocale::English, QLocale::UnitedStates)),
           "Qt's Chinese translation (qt6-translations-l10n) is installed");
  QFileDialog dialog;
  // A native dialog would not have Qt's own child widgets, and the label looked up below could not
  // be found.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  // This object name is internal to Qt's dialog, so a Qt that renames it fails at the null check
  // and not at the text comparison.
  QLabel* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  QVERIFY(lookIn != nullptr);
  QVERIFY2(lookIn->text() != QStringLiteral("Look in:"), qPrintable(lookIn->text()));
  QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
  QCoreApplication::removeTranslator(&translator);
}

// Supplies main with an application object, which widgets need. The .moc file is included because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WorkTest)
#include "work_test.moc"
