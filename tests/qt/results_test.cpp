// The window at a technician's scale: a batch's results view that fits the
// screen however many packages there were, copies and saves its list and
// closes on Esc and Enter; the output folder row; Esc on a message box; a
// long path that keeps its file name in sight.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextDocument>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "app/form/FormLayout.h"
#include "app/qt/BatchResultsDialog.h"
#include "app/qt/FormServices.h"
#include "app/qt/MainWindow.h"
#include "app/qt/NativePath.h"
#include "tests/qt/FakeUser.h"
#include "tests/support/GccRestrictBug.h"
#include "tests/support/PackageBuilder.h"

namespace fs = std::filesystem;
using changetocon::qt::BatchResultsDialog;
using changetocon::qt::MainWindow;
using namespace changetocon;
using namespace changetocon::testing;

namespace {

// Rows are numbered from 0, so a count of 3 gives p0.001 to p2.001. Kinds, details and the filter
// stay at their defaults, and the folder is set so that the dialog offers to open it.
form::BatchResults ResultsOf(int count) {
  form::BatchResults results{.caption = "HInt", .headline = Numbered("共 ", count, " 个包"),
                             .whereLine = "输出到：各包所在的文件夹", .folder = fs::path("/knit")};
  for (int i = 0; i < count; ++i) {
    results.rows.push_back({Numbered("p", i, ".001"), "完成", "9 个文件：p.con、p.dat"});
  }
  return results;
}

// What a path box stands for: its text, or its tooltip when it shows the text elided.
QString WholeText(const QLineEdit* box) { return box->toolTip().isEmpty() ? box->text() : box->toolTip(); }

}  // namespace

// The dialog takes its results, a parent, a function that asks where to save and one that shows a
// message. Tests that never save pass null for the last two.
class ResultsTest : public QObject {
  Q_OBJECT

 private slots:
  void resultsFitTheWorkArea_data();
  void resultsFitTheWorkArea();
  void escAndEnterCloseTheResults_data();
  void escAndEnterCloseTheResults();
  void openFolderClosesAndSaysSo();
  void listIsCopiedAndSaved();
  void filterHidesAllButTheFailuresAndTheCopyHoldsEveryRow();
  void tooltipHoldsTheWholeDetail();
  void escClosesMessageBox();
  void outputFolderRowChoosesRemembersAndConvertsIntoIt();
  void longPathShowsItsFileName();
};

void ResultsTest::resultsFitTheWorkArea_data() {
  QTest::addColumn<int>("count");
  // From a list that fits easily to one far taller than any screen; Qt Test copies the row's name,
  // so a temporary string will do.
  for (const int count : {3, 60, 300, 2000}) QTest::newRow(std::to_string(count).c_str()) << count;
}

void ResultsTest::resultsFitTheWorkArea() {
  QFETCH(int, count);
  BatchResultsDialog dialog(ResultsOf(count), nullptr, nullptr, nullptr);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  const QRect work = dialog.screen()->availableGeometry();
  // The frame is measured, not the inside of the dialog, because title bar and borders need room
  // on the screen too.
  QVERIFY2(dialog.frameGeometry().height() <= work.height(), qPrintable(QString::number(dialog.height())));
  QVERIFY(dialog.frameGeometry().width() <= work.width());
  // The height must not be kept down by dropping rows: with 2000 packages the last row still reads
  // p1999.001.
  QCOMPARE(dialog.table->rowCount(), count);
  QCOMPARE(dialog.table->item(count - 1, 0)->text(), QString::fromStdString(Numbered("p", count - 1, ".001")));
  // The buttons are in the dialog, not cut off under the screen's edge.
  QVERIFY(dialog.rect().contains(dialog.closeButton->geometry()));
}

void ResultsTest::escAndEnterCloseTheResults_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Esc") << static_cast<int>(Qt::Key_Escape);
  // Key_Return is the main Enter key; Qt has a separate code for the one on the number pad.
  QTest::newRow("Enter") << static_cast<int>(Qt::Key_Return);
}

void ResultsTest::escAndEnterCloseTheResults() {
  QFETCH(int, key);
  BatchResultsDialog dialog(ResultsOf(3), nullptr, nullptr, nullptr);
  // exec() blocks, so the key is scheduled beforehand; a timer of 0 fires once the dialog's own
  // event loop is running.
  QTimer::singleShot(0, &dialog, [&dialog, key] { QTest::keyClick(&dialog, static_cast<Qt::Key>(key)); });
  QTimer::singleShot(5000, &dialog, &QDialog::reject);  // a failing test ends anyway
  QElapsedTimer timer;
  timer.start();
  dialog.exec();
  // The limit lies below the 5000 ms of the fallback, so a dialog closed by the fallback cannot
  // pass as one closed by the key.
  QVERIFY2(timer.elapsed() < 4000, "the key did not close the results");
  // Enter could also press a default button, so this makes sure it did not choose the folder.
  QVERIFY(!dialog.OpenFolderChosen());
}

void ResultsTest::openFolderClosesAndSaysSo() {
  BatchResultsDialog dialog(ResultsOf(3), nullptr, nullptr, nullptr);
  QVERIFY(dialog.openFolderButton != nullptr);
  QCOMPARE(dialog.openFolderButton->text(), QStringLiteral("打开文件夹"));
  QTimer::singleShot(0, dialog.openFolderButton, &QPushButton::click);
  dialog.exec();
  QVERIFY(dialog.OpenFolderChosen());
  form::BatchResults noFolder = ResultsOf(2);
  // With no folder to open the button is not created at all, so code using openFolderButton has to
  // expect null.
  noFolder.folder.reset();
  BatchResultsDialog without(noFolder, nullptr, nullptr, nullptr);
  QVERIFY(without.openFolderButton == nullptr);
}

// The box opens with the window's filter; hidden rows stay in the copy;
// the chosen row's whole text shows under the list.
void ResultsTest::filterHidesAllButTheFailuresAndTheCopyHoldsEveryRow() {
  form::BatchResults results = ResultsOf(4);
  results.rows[0].result = "失败";
  // Kinds and details belong to the rows by index: row 0 failed, row 1 has warnings, rows 2 and 3
  // are done.
  results.kinds = {form::RowKind::Failed, form::RowKind::Warned, form::RowKind::Done, form::RowKind::Done};
  results.details = {"p0.001：失败\n文件已损坏", "p1.001：有警告\n警告一\n警告二", "p2", "p3"};
  results.failuresOnly = true;
  BatchResultsDialog dialog(results, nullptr, nullptr, nullptr);
  dialog.show();
  QVERIFY(dialog.failuresOnly->isChecked());
  QVERIFY(!dialog.table->isRowHidden(0));
  // Starts at row 1, so the row with warnings has to be hidden as well: the filter keeps failures
  // only.
  for (int row = 1; row < 4; ++row) QVERIFY(dialog.table->isRowHidden(row));
  // Nothing has been clicked yet, so the dialog itself must have picked the failed row and shown
  // its text.
  QCOMPARE(dialog.details->toPlainText(), QStringLiteral("p0.001：失败\n文件已损坏"));
  QCOMPARE(dialog.table->item(0, 1)->foreground().color(), QColor(0xb0, 0, 0));
  dialog.copyButton->click();
  QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(form::BatchResultsText(results)));
  // The comparison above would also hold if BatchResultsText left hidden rows out, so a row the
  // filter hides is looked for by name.
  QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("p3.001")));
  // The filter is on, so this click turns it off. It has to come before row 1 is chosen, which is
  // hidden until then.
  dialog.failuresOnly->click();
  QVERIFY(!dialog.table->isRowHidden(3));
  dialog.table->setCurrentCell(1, 0);
  QCOMPARE(dialog.details->toPlainText(), QStringLiteral("p1.001：有警告\n警告一\n警告二"));
}

void ResultsTest::listIsCopiedAndSaved() {
  TempDir dir;
  const form::BatchResults results = ResultsOf(3);
  QString asked;
  std::vector<form::Message> failures;
  // The function below captures this by reference, so a later assignment changes what the next
  // save is told without building a second dialog.
  QString answer = ToQString(dir / "结果.txt");
  BatchResultsDialog dialog(
      results, nullptr,
      [&](QWidget*, const QString& suggested) {
        asked = suggested;
        return answer;
      },
      [&](QWidget*, const form::Message& message) {
        failures.push_back(message);
        return false;
      });
  dialog.copyButton->click();
  QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(form::BatchResultsText(results)));
  dialog.saveButton->click();
  QCOMPARE(asked, QStringLiteral("转换结果.txt"));
  QVERIFY(failures.empty());
  QCOMPARE(ReadFile(dir / "结果.txt"), ToBytes(form::BatchResultsFile(results, form::TextFileStyle::Plain)));
  // A folder that is not there: said so, nothing written.
  answer = ToQString(dir / "gone" / "list.txt");
  dialog.saveButton->click();
  // One message over both saves: the first left none, so this one belongs to the missing folder.
  QCOMPARE(failures.size(), std::size_t{1});
  QCOMPARE(failures[0].text, std::string("无法保存列表"));
  // Saving does not create the folder it was pointed to.
  QVERIFY(!fs::exists(dir / "gone"));
}

// A row's detail runs past its column: the tooltip holds all of it, every
// warning, wrapped to fit the screen rather than one line as wide as the text.
void ResultsTest::tooltipHoldsTheWholeDetail() {
  form::BatchResults results = ResultsOf(1);
  std::string detail = "2 条警告：（1）成员 a.YAR 第 3、5、9 行及另外 396 行：纱嘴块位于成员之外；（2）成员 b.SET 重复，已忽略";
  // Adds pieces such as "a<0>.con", whose angle brackets would be taken for tags if the tooltip
  // did not escape them.
  for (int i = 0; i < 9; ++i) detail += "；a<" + std::to_string(i) + ">.con";
  results.rows[0].detail = detail;
  BatchResultsDialog dialog(results, nullptr, nullptr, nullptr);
  const QString tip = dialog.table->item(0, 2)->toolTip();
  // Qt wraps a tooltip only when it is rich text; plain text would stay on one long line.
  QVERIFY(Qt::mightBeRichText(tip));
  QTextDocument shown;
  shown.setHtml(tip);
  // Reading the tooltip back as HTML must give the very same detail, which shows that nothing was
  // cut and that the brackets survived.
  QCOMPARE(shown.toPlainText(), QString::fromStdString(detail));
}

void ResultsTest::escClosesMessageBox() {
  // With a folder there are two buttons, and Esc has to mean OK there just as in the plain box.
  for (const bool withFolder : {false, true}) {
    form::Message message{.caption = "HInt", .text = "转换完成"};
    if (withFolder) message.folder = fs::path("/knit");
    const std::unique_ptr<QMessageBox> box = qt::MakeMessageBox(nullptr, message);
    QTimer::singleShot(0, box.get(), [&box] { QTest::keyClick(box.get(), Qt::Key_Escape); });
    // Closes the box with no button clicked, so a key that did nothing shows up as a null
    // clickedButton() below. The box is the timer's context, so the pending call dies with it.
    QTimer::singleShot(5000, box.get(), [&box] { box->done(-1); });
    box->exec();
    QVERIFY(box->clickedButton() != nullptr);
    QVERIFY2(box->clickedButton() != qt::OpenFolderButton(*box), "Esc never opens the folder");
    QCOMPARE(box->standardButton(box->clickedButton()), QMessageBox::Ok);
  }
}

void ResultsTest::outputFolderRowChoosesRemembersAndConvertsIntoIt() {
  TempDir dir;
  WriteFile(dir / "a.001", BuildPackage({{"a.SET", ToBytes("one")}}));
  WriteFile(dir / "b.001", BuildPackage({{"b.SET", ToBytes("two")}}));
  FakeUser user;
  MainWindow form(user.Services());
  form.show();
  QCOMPARE(form.outputToggle->text(), QStringLiteral("输出到"));
  QCOMPARE(form.outputBox->text(), QStringLiteral("各包所在的文件夹"));
  QVERIFY(!form.outputToggle->isChecked());
  QVERIFY(form.outputBox->isReadOnly());
  // The row keeps to its place, under the convert button.
  QCOMPARE(form.outputBox->geometry(), WidgetPlace(form::FormPart::OutputBox));
  // Ticked and the dialog cancelled: still beside the packages.
  form.outputToggle->click();
  // Ticking with no folder known asks for one at once. No answer is queued, which stands for a
  // cancel, and the tick is taken back.
  QCOMPARE(user.folderDialogs.size(), qsizetype{1});
  QVERIFY(!form.outputToggle->isChecked());
  // Neither level of this folder exists yet, so the conversion has to create both; the name also
  // has a space and Chinese letters.
  const QString out = ToQString(dir / "输出" / "U 盘");
  user.folderAnswers.push_back(out);
  // Choosing a folder ticks the toggle by itself, and the folder is remembered right away, before
  // anything is converted.
  form.outputButton->click();
  QVERIFY(form.outputToggle->isChecked());
  QCOMPARE(WholeText(form.outputBox), out);
  QCOMPARE(user.rememberedOutput, out);
  // Two files in one answer make a batch, which ends in a single results view with a headline and
  // not in a message per package.
  user.answers.push_back({ToQString(dir / "a.001"), ToQString(dir / "b.001")});
  form.browseButton->click();
  form.convertButton->click();
  QVERIFY(Settle(form));
  QCOMPARE(user.batches.size(), std::size_t{1});
  QCOMPARE(user.batches[0].headline, std::string("共 2 个包：2 个完成"));
  // The member a.SET arrives as a.set, in the chosen folder and, as checked below, not beside its
  // package.
  QCOMPARE(ReadFile(dir / "输出" / "U 盘" / "a.set"), ToBytes("one"));
  QCOMPARE(ReadFile(dir / "输出" / "U 盘" / "b.set"), ToBytes("two"));
  QVERIFY(!fs::exists(dir / "a.set"));
  // Cleared: beside the packages again, and remembered so.
  form.outputToggle->click();
  QVERIFY(!form.outputToggle->isChecked());
  QCOMPARE(form.outputBox->text(), QStringLiteral("各包所在的文件夹"));
  QCOMPARE(user.rememberedOutput, QString());
  // A new window takes the remembered folder.
  user.rememberedOutput = out;
  MainWindow again(user.Services());
  QCOMPARE(WholeText(again.outputBox), out);
  QCOMPARE(again.State().outputFolder, dir / "输出" / "U 盘");
}

void ResultsTest::longPathShowsItsFileName() {
  FakeUser user;
  MainWindow form(user.Services());
  form.show();
  // Twelve folders of nine characters each, slash included, with the leading slash and the seven
  // of the file name: 116 characters, too wide for the box.
  const QString path = QStringLiteral("/") + QString(QStringLiteral("很长的文件夹名称/")).repeated(12) +
                       QStringLiteral("花样甲.001");
  user.answers.push_back({path});
  form.browseButton->click();
  Settle(form);
  const QString shown = form.pathBox->text();
  QVERIFY2(shown.endsWith(QStringLiteral("花样甲.001")), qPrintable(shown));
  // U+2026 is the single ellipsis character, not three dots.
  QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
  QVERIFY(form.pathBox->fontMetrics().horizontalAdvance(shown) <= form.pathBox->width());
  // The shortened text cannot be turned back into a path, so the tooltip carries the whole one.
  QCOMPARE(form.pathBox->toolTip(), path);
  // Wider, the whole path may fit again.
  form.resize(3000, form.height());
  QCOMPARE(form.pathBox->text(), path);
  // The model holds the path itself; the shortening belongs to the display.
  QCOMPARE(form.State().Path(), qt::NativePath(path));
}

QTEST_MAIN(ResultsTest)
#include "results_test.moc"
