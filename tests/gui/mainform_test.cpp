// The main window driven as a user would: its layout, the browse, convert
// and unpack commands through stand-ins for the dialog and the message
// box, real packages converted by the engine, and drops.
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>
#include <deque>

#include "app/qt/FormServices.h"
#include "app/qt/MainForm.h"
#include "tests/gui/FakeUser.h"
#include "app/qt/WindowCaption.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/ParameterPackage.h"

namespace fs = std::filesystem;
using changetocon::gui::FormServices;
using namespace changetocon::testing;

namespace {

// Drives the main form through mouse clicks, key presses and drag events, and compares what the
// user sees and which files appear on disk. A Fixture pairs a shown form with a FakeUser, whose
// queued answers replace the file dialog and whose recorded messages replace the message boxes. A
// test queues an answer, clicks, lets Settle() finish the work, then reads the controls, the
// messages and the folder. Table-driven tests look controls up by object name with Named(). Tests
// that touch files use a TempDir of their own, so they do not affect one another.
const QString kWaiting = QStringLiteral("等待转换");
const QString kDone = QStringLiteral("转换完成");

// A window with a fake user, shown offscreen.
// Browse and convert wait, as a user would, until the window's work is over.
struct Fixture {
  FakeUser user;
  TForm1 form{user.Services()};
  // Shown at once, because visibility, focus and mouse clicks need a window that is on screen.
  Fixture() { form.show(); }

  // The answer is queued before the click, since the click is what asks for it. The path need not
  // exist: several tests browse to /knit/abc.001 just to see it arrive in the box.
  void Browse(const QString& path) {
    user.answers.push_back({path});
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    Settle(form);
  }
  // Decode is the control that converts, labelled 转换; the one labelled "Decode" is Button1, which
  // unpacks.
  void Convert() {
    QTest::mouseClick(form.Decode, Qt::LeftButton);
    Settle(form);
  }
  void Click(QPushButton* button) {
    // click() works on a hidden button, where a simulated mouse click has nothing to hit. Button1
    // and Button2 are hidden, so their commands are reached this way.
    button->click();
    Settle(form);
  }
};

// findChild() searches the descendants of the form and never the form itself, so the form's own
// name is handled apart. An unknown name gives null, which callers check before using the widget
// where the tables may name a missing one.
QWidget* Named(TForm1& form, const QString& name) {
  return name == QLatin1String("TForm1") ? &form : form.findChild<QWidget*>(name);
}

}  // namespace

// Slots run in this order, and every _data slot fills the table of the test it is named after.
// Tests build their own Fixture, so none depends on what an earlier one left in the form.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void controlGeometry_data();
  void controlGeometry();
  void controlTexts_data();
  void controlTexts();
  void controlFonts_data();
  void controlFonts();
  void controlVisibility_data();
  void controlVisibility();
  void startState();
  void pathBoxCannotBeTypedInto();
  void tabOrderFollowsDesign();
  void tabKeyWalksControlsInOrder();
  void captionFromBuildDate_data();
  void captionFromBuildDate();
  void captionCarriesThisBuildsDate();
  void windowOpensCentred();

  void browseFillsPathBox();
  void browseCancelChangesNothing();
  void browseTwiceKeepsSecondPath();
  void button2KeepsNothing();

  void convertWithEmptyPathShowsNothing();
  void convertFlags_data();
  void convertFlags();
  void convertAgainOverwritesOutputs();
  void convertPackageWithNameOutsideCodePage();
  void successBoxListsWarnings();
  void failureBox_data();
  void failureBox();
  void messageBoxHasOnlyOkButton();
  void messageBoxCarriesIconDetailsAndFolder_data();
  void messageBoxCarriesIconDetailsAndFolder();

  void unpackWritesMembersAndArchive();
  void unpackCancelWritesNothing();
  void unpackFailureShowsBox();

  void dropPackage_data();
  void dropPackage();
  void dropOnPathBoxReachesWindow();
};

// Positions are relative to the parent named in the same row, not to the window.
// CheckBoxWithParaSpeed at 135,24 lies in GroupBox1 at 16,99, itself in Panel1 at 0,0, so it
// appears at 151,123 in the window. Moving a control to another parent means changing both
// columns.
void MainFormTest::controlGeometry_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::newRow("Panel1") << "Panel1" << "TForm1" << QRect(0, 0, 407, 260);
  QTest::newRow("Label1") << "Label1" << "Panel1" << QRect(16, 31, 84, 14);
  QTest::newRow("LabelRes") << "LabelRes" << "Panel1" << QRect(280, 32, 52, 13);
  QTest::newRow("Button1") << "Button1" << "Panel1" << QRect(332, 207, 75, 25);
  QTest::newRow("Button2") << "Button2" << "Panel1" << QRect(332, 176, 75, 25);
  QTest::newRow("Decode") << "Decode" << "Panel1" << QRect(151, 217, 75, 25);
  QTest::newRow("Edit1") << "Edit1" << "Panel1" << QRect(16, 63, 289, 21);
  QTest::newRow("Button3") << "Button3" << "Panel1" << QRect(311, 61, 82, 25);
  QTest::newRow("GroupBox1") << "GroupBox1" << "Panel1" << QRect(16, 99, 377, 71);
  QTest::newRow("CheckBoxWithParaDumu") << "CheckBoxWithParaDumu" << "GroupBox1" << QRect(16, 24, 97, 17);
  QTest::newRow("CheckBoxWithParaSpeed") << "CheckBoxWithParaSpeed" << "GroupBox1" << QRect(135, 24, 97, 17);
}

void MainFormTest::controlGeometry() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  Fixture f;
  // The window is exactly as large as Panel1, so the panel covers it whole.
  QCOMPARE(f.form.size(), QSize(407, 260));
  QWidget* widget = Named(f.form, name);
  QVERIFY2(widget != nullptr, qPrintable(name));
  // The parent is compared before the rectangle, since the same numbers under another parent would
  // be another place on screen.
  QCOMPARE(widget->parentWidget(), Named(f.form, parent));
  QCOMPARE(widget->geometry(), geometry);
}

// These are the texts right after start, hidden controls included.
void MainFormTest::controlTexts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::newRow("Label1") << "Label1" << "选择转换的文件";
  QTest::newRow("LabelRes") << "LabelRes" << "等待转换";
  QTest::newRow("Button1") << "Button1" << "Decode";
  QTest::newRow("Button2") << "Button2" << "Button2";
  QTest::newRow("Decode") << "Decode" << "转换";
  QTest::newRow("Edit1") << "Edit1" << "";
  QTest::newRow("Button3") << "Button3" << "浏览";
  QTest::newRow("GroupBox1") << "GroupBox1" << "输出参数";
  QTest::newRow("CheckBoxWithParaDumu") << "CheckBoxWithParaDumu" << "度目";
  QTest::newRow("CheckBoxWithParaSpeed") << "CheckBoxWithParaSpeed" << "速度";
}

void MainFormTest::controlTexts() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  Fixture f;
  QWidget* widget = Named(f.form, name);
  QVERIFY2(widget != nullptr, qPrintable(name));
  // A group box keeps its caption in "title"; labels, buttons, check boxes and line edits have
  // "text". Asking for a property the widget lacks would give an empty string, and a row that
  // expects an empty text would then pass for the wrong reason.
  const char* property = qobject_cast<QGroupBox*>(widget) != nullptr ? "title" : "text";
  QCOMPARE(widget->property(property).toString(), text);
}

// Label1 differs from the window's font in size and LabelRes in weight; the other rows carry the
// window's 11 pixels, not bold.
void MainFormTest::controlFonts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("pixelSize");
  QTest::addColumn<bool>("bold");
  QTest::newRow("window") << "TForm1" << 11 << false;
  QTest::newRow("Label1") << "Label1" << 12 << false;
  QTest::newRow("LabelRes") << "LabelRes" << 11 << true;
  QTest::newRow("Decode") << "Decode" << 11 << false;
  QTest::newRow("CheckBoxWithParaDumu") << "CheckBoxWithParaDumu" << 11 << false;
}

void MainFormTest::controlFonts() {
  QFETCH(QString, name);
  QFETCH(int, pixelSize);
  QFETCH(bool, bold);
  Fixture f;
  const QFont font = Named(f.form, name)->font();
  // pixelSize() is -1 for a font set in points, so this also holds the form to sizes in pixels,
  // which do not change with the screen's resolution.
  QCOMPARE(font.pixelSize(), pixelSize);
  QCOMPARE(font.bold(), bold);
  // The family is compared where Tahoma is installed; elsewhere size and weight alone are checked.
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) QCOMPARE(font.family(), QStringLiteral("Tahoma"));
}

void MainFormTest::controlVisibility_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("visible");
  QTest::newRow("Panel1") << "Panel1" << true;
  QTest::newRow("Label1") << "Label1" << true;
  QTest::newRow("LabelRes") << "LabelRes" << false;
  QTest::newRow("Button1") << "Button1" << false;
  QTest::newRow("Button2") << "Button2" << false;
  QTest::newRow("Decode") << "Decode" << true;
  QTest::newRow("Edit1") << "Edit1" << true;
  QTest::newRow("Button3") << "Button3" << true;
  QTest::newRow("GroupBox1") << "GroupBox1" << true;
  QTest::newRow("CheckBoxWithParaDumu") << "CheckBoxWithParaDumu" << true;
  QTest::newRow("CheckBoxWithParaSpeed") << "CheckBoxWithParaSpeed" << true;
}

// isVisible() is true when the widget and all its parents are shown, so these rows depend on the
// Fixture having shown the form.
void MainFormTest::controlVisibility() {
  QFETCH(QString, name);
  QFETCH(bool, visible);
  Fixture f;
  QCOMPARE(Named(f.form, name)->isVisible(), visible);
}

// Both tables start out chosen, which the convert tests rely on when they leave the check boxes
// alone.
void MainFormTest::startState() {
  Fixture f;
  QVERIFY(f.form.Edit1->text().isEmpty());
  QVERIFY(f.form.Edit1->isReadOnly());
  QVERIFY(f.form.CheckBoxWithParaDumu->isChecked());
  QVERIFY(f.form.CheckBoxWithParaSpeed->isChecked());
  QCOMPARE(f.form.LabelRes->text(), kWaiting);
  QCOMPARE(f.form.OpenDialog.FileName(), QString());
}

void MainFormTest::pathBoxCannotBeTypedInto() {
  Fixture f;
  // A path is put in first, so that Backspace would have something to delete.
  f.Browse(QStringLiteral("/knit/abc.001"));
  f.form.Edit1->setFocus();
  QTest::keyClicks(f.form.Edit1, QStringLiteral("xyz"));
  QTest::keyClick(f.form.Edit1, Qt::Key_Backspace);
  QCOMPARE(f.form.Edit1->text(), QStringLiteral("/knit/abc.001"));
}

void MainFormTest::tabOrderFollowsDesign() {
  Fixture f;
  const QList<QWidget*> expected = {f.form.Button1, f.form.Button2, f.form.Decode,
                                    f.form.Edit1, f.form.Button3, f.form.CheckBoxWithParaDumu,
                                    f.form.CheckBoxWithParaSpeed};
  // Qt keeps one focus chain for the window; the named controls must come
  // in the design's order, hidden ones included.
  QList<QWidget*> chain;
  // The focus chain is a ring through the window's widgets, so the walk starts after the form and
  // ends on coming back to it. Widgets outside the expected list are passed over. The guard stops
  // after 100 steps, so a chain that never returns to the form fails the comparison instead of
  // hanging the test.
  QWidget* widget = f.form.nextInFocusChain();
  for (int guard = 0; widget != &f.form && guard < 100; ++guard, widget = widget->nextInFocusChain()) {
    if (expected.contains(widget)) chain << widget;
  }
  QCOMPARE(chain, expected);
}

void MainFormTest::tabKeyWalksControlsInOrder() {
  Fixture f;
  // Focus belongs to the active window. Without activation focusWidget() would be null and the key
  // presses below would have no target.
  QApplication::setActiveWindow(&f.form);
  QVERIFY(QTest::qWaitForWindowActive(&f.form));
  // Hidden buttons are skipped: the first control to hold the focus is the convert button.
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.form.Decode));
  const QList<QWidget*> walk = {f.form.Edit1, f.form.Button3, f.form.CheckBoxWithParaDumu,
                                f.form.CheckBoxWithParaSpeed, f.form.Decode};
  // The key goes to whatever holds the focus at that moment, so each step starts where the last
  // one ended. The list ends with Decode, where the walk began, which shows that the order wraps
  // around past the hidden buttons.
  for (QWidget* next : walk) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
}

// __DATE__ is eleven characters long whatever the day, which is why "Oct  9 2018" has two spaces
// where "Oct 19 2018" has one.
void MainFormTest::captionFromBuildDate_data() {
  QTest::addColumn<QString>("buildDate");
  QTest::addColumn<QString>("caption");
  QTest::newRow("two-digit day") << "Oct 19 2018" << "Vexora解码 V.Oct 19 2018 - 1";
  // __DATE__ pads a one-digit day with a space; the caption keeps one space.
  QTest::newRow("one-digit day") << "Oct  9 2018" << "Vexora解码 V.Oct 9 2018 - 1";
}

void MainFormTest::captionFromBuildDate() {
  QFETCH(QString, buildDate);
  QFETCH(QString, caption);
  // The temporary byte array lives until the end of the whole expression, so the pointer stays
  // valid during the call.
  QCOMPARE(changetocon::gui::WindowCaption(buildDate.toLatin1().constData()), caption);
}

void MainFormTest::captionCarriesThisBuildsDate() {
  Fixture f;
  // Anchored at both ends, so the caption may hold nothing more. The day is [1-9][0-9]?, which
  // takes "9" and "19" but neither "09" nor a day padded with a second space.
  static const QRegularExpression pattern(
      QStringLiteral("^Vexora解码 V\\.(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? 20[0-9]{2} - 1$"));
  QVERIFY2(pattern.match(f.form.windowTitle()).hasMatch(), qPrintable(f.form.windowTitle()));
}

void MainFormTest::windowOpensCentred() {
  Fixture f;
  // The window's frame and final position are known once it is exposed; measured earlier, the
  // centre could be off.
  QVERIFY(QTest::qWaitForWindowExposed(&f.form));
  const QPoint screenCentre = f.form.screen()->availableGeometry().center();
  const QPoint offset = f.form.frameGeometry().center() - screenCentre;
  // manhattanLength() adds both distances, so one pixel off in each direction, 1 + 1 = 2, still
  // passes. That leaves room for centres rounded to whole pixels.
  QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
}

void MainFormTest::browseFillsPathBox() {
  Fixture f;
  // Set by hand to the text of a finished conversion, so that the return to waiting can be seen.
  f.form.LabelRes->setText(kDone);
  f.Browse(QStringLiteral("/knit/abc.001"));
  QCOMPARE(f.form.Edit1->text(), QStringLiteral("/knit/abc.001"));
  QCOMPARE(f.form.LabelRes->text(), kWaiting);
  QCOMPARE(f.user.filtersSeen, QStringList{QStringLiteral("001 (*.001)")});
  QVERIFY(f.user.messages.empty());
}

void MainFormTest::browseCancelChangesNothing() {
  Fixture f;
  f.Browse(QStringLiteral("/knit/abc.001"));
  f.form.LabelRes->setText(kDone);
  // An empty answer stands for a cancelled dialog. The click is made directly here, as
  // Fixture::Browse() would queue a path.
  f.user.answers.push_back({});
  QTest::mouseClick(f.form.Button3, Qt::LeftButton);
  // Two filters mean that the dialog did open a second time; without this the test would also pass
  // if the click did nothing.
  QCOMPARE(f.user.filtersSeen.size(), 2);
  QCOMPARE(f.form.Edit1->text(), QStringLiteral("/knit/abc.001"));
  QCOMPARE(f.form.LabelRes->text(), kDone);
}

void MainFormTest::browseTwiceKeepsSecondPath() {
  Fixture f;
  f.Browse(QStringLiteral("/knit/first.001"));
  f.Browse(QStringLiteral("/knit/second.001"));
  QCOMPARE(f.form.Edit1->text(), QStringLiteral("/knit/second.001"));
}

// The dialog opens and gets a path, yet neither the path box nor the status changes. The one
// recorded filter shows that it was asked.
void MainFormTest::button2KeepsNothing() {
  Fixture f;
  f.form.LabelRes->setText(kDone);
  f.user.answers.push_back({QStringLiteral("/knit/abc.001")});
  f.form.Button2->click();
  QCOMPARE(f.user.filtersSeen.size(), 1);
  QVERIFY(f.form.Edit1->text().isEmpty());
  QCOMPARE(f.form.LabelRes->text(), kDone);
  QVERIFY(f.user.messages.empty());
}

// Nothing was chosen, so a convert must end without a box and leave the status waiting.
void MainFormTest::convertWithEmptyPathShowsNothing() {
  Fixture f;
  f.Convert();
  QVERIFY(f.user.messages.empty());
  QCOMPARE(f.form.LabelRes->text(), kWaiting);
}

// Both boxes in every combination. The number in a row's name is 1 for 度目 plus 2 for 速度, so "flags
// 3" is both.
void MainFormTest::convertFlags_data() {
  QTest::addColumn<bool>("stitch");
  QTest::addColumn<bool>("speed");
  QTest::newRow("flags 0") << false << false;
  QTest::newRow("flags 1 (度目)") << true << false;
  QTest::newRow("flags 2 (速度)") << false << true;
  QTest::newRow("flags 3") << true << true;
}

void MainFormTest::convertFlags() {
  QFETCH(bool, stitch);
  QFETCH(bool, speed);
  TempDir dir;
  WriteFile(dir / "abc.001", ParameterPackage());
  Fixture f;
  f.Browse(ToQString(dir / "abc.001"));
  // Set after browsing and right before converting, so these are the choices the conversion sees.
  f.form.CheckBoxWithParaDumu->setChecked(stitch);
  f.form.CheckBoxWithParaSpeed->setChecked(speed);
  f.Convert();

  QCOMPARE(f.user.messages.size(), std::size_t{1});
  QCOMPARE(f.user.messages[0].caption, QStringLiteral("HInt"));
  QCOMPARE(f.user.messages[0].text, kDone);
  QCOMPARE(f.form.LabelRes->text(), kDone);
  // The same four names come out for every combination, so the flags change what the tables hold
  // and not which files are written. Outputs take the package's name with extensions in small
  // letters.
  QCOMPARE(dir.FileNames(), (std::vector<std::string>{"abc.001", "abc.set", "abc.spd", "abc.stp"}));
  QVERIFY(ReadFile(dir / "abc.set") == kSettingsMember);

  // With 度目 chosen the table is rearranged. Block 5 starts at output byte 320, which makes 320 / 5
  // = 64 bytes a block, and 576 bytes hold nine of them.
  const Bytes stp = ReadFile(dir / "abc.stp");
  if (stitch) {
    // Value 0 of block 0 comes from member bytes 32-33, of output block 5 from 4128-4129.
    QCOMPARE(stp.size(), std::size_t{576});
    QCOMPARE(stp[0], kStitchMember[32]);
    QCOMPARE(stp[1], kStitchMember[33]);
    QCOMPARE(stp[320], kStitchMember[4128]);
  } else {
    QVERIFY2(stp == kStitchMember, "without 度目 the stitch table is written as stored");
  }
  const Bytes spd = ReadFile(dir / "abc.spd");
  if (speed) {
    // Byte 32 sits at the same place in member and output, so it alone would not tell a rearranged
    // table from a shortened one. Byte 160 does: it has to come from member byte 2080, where a
    // plain cut would bring member byte 160.
    QCOMPARE(spd.size(), std::size_t{192});
    QCOMPARE(spd[32], kSpeedMember[32]);
    QCOMPARE(spd[160], kSpeedMember[2080]);
  } else {
    QVERIFY2(spd == kSpeedMember, "without 速度 the speed table is written as stored");
  }
}

void MainFormTest::convertAgainOverwritesOutputs() {
  TempDir dir;
  WriteFile(dir / "abc.001", ParameterPackage());
  Fixture f;
  f.Browse(ToQString(dir / "abc.001"));
  f.Convert();
  // Five bytes put in place of the first result. If the second conversion skipped existing files,
  // the size below would be 5 and not 576.
  WriteFile(dir / "abc.stp", ToBytes("stale"));
  f.Convert();
  QCOMPARE(f.user.messages.size(), std::size_t{2});
  QCOMPARE(f.user.messages[1].text, kDone);
  QCOMPARE(ReadFile(dir / "abc.stp").size(), std::size_t{576});
}

void MainFormTest::convertPackageWithNameOutsideCodePage() {
  // Chinese, Greek and Cyrillic together fit no single narrow code page.
  TempDir dir;
  // The u8 literals are read as UTF-8 on every platform, where a narrow one could pass through the
  // system's code page. Both folder and file carry such names, so reading the package and writing
  // beside it are tested together.
  const fs::path folder = dir.path() / fs::path(u8"针织 Ωмя");
  fs::create_directory(folder);
  WriteFile(folder / fs::path(u8"花型Ω.001"), ParameterPackage());
  Fixture f;
  f.Browse(ToQString(folder / fs::path(u8"花型Ω.001")));
  f.Convert();
  QCOMPARE(f.user.messages.size(), std::size_t{1});
  QCOMPARE(f.user.messages[0].text, kDone);
  QVERIFY(ReadFile(folder / fs::path(u8"花型Ω.set")) == kSettingsMember);
}

void MainFormTest::successBoxListsWarnings() {
  TempDir dir;
  // Two members share one name, which is a warning and not a failure: the box keeps the success
  // text, with the warning icon and the duplicate named in its details.
  WriteFile(dir / "abc.001", BuildPackage({{"abc.SET", ToBytes("first")}, {"abc.SET", ToBytes("second")}}));
  Fixture f;
  f.Browse(ToQString(dir / "abc.001"));
  f.Convert();
  QCOMPARE(f.user.messages.size(), std::size_t{1});
  QCOMPARE(f.user.messages[0].caption, QStringLiteral("HInt"));
  QCOMPARE(f.user.messages[0].text, kDone);
  QCOMPARE(f.user.messages[0].icon, changetocon::form::MessageIcon::Warning);
  const QString details = f.user.messages[0].details;
  QVERIFY2(details.contains(QStringLiteral("成员 abc.SET 重复")), qPrintable(details));
  QCOMPARE(f.form.LabelRes->text(), kDone);
}

// "says" is the reason expected in the box and "names" the file it must mention. For the blocked
// output that is abc.set, the file that could not be written, and not the package.
void MainFormTest::failureBox_data() {
  QTest::addColumn<QString>("situation");
  QTest::addColumn<QString>("says");
  QTest::addColumn<QString>("names");
  QTest::newRow("missing package") << "missing" << "无法打开文件" << "abc.001";
  QTest::newRow("not a gzip file") << "not gzip" << "已损坏" << "abc.001";
  QTest::newRow("gzip cut short") << "truncated" << "已损坏" << "abc.001";
  QTest::newRow("output blocked by a directory") << "blocked output" << "无法写入输出文件" << "abc.set";
}

void MainFormTest::failureBox() {
  QFETCH(QString, situation);
  QFETCH(QString, says);
  QFETCH(QString, names);
  TempDir dir;
  const fs::path package = dir / "abc.001";
  // "missing" matches none of the branches, so no package is written for it.
  if (situation == QLatin1String("not gzip")) {
    WriteFile(package, ToBytes("this is not a package"));
  } else if (situation == QLatin1String("truncated")) {
    Bytes bytes = ParameterPackage();
    // The first half still begins as gzip does but lacks the end of the data and the checksum
    // after it, so the damage shows while reading, not at the first bytes.
    bytes.resize(bytes.size() / 2);
    WriteFile(package, bytes);
  } else if (situation == QLatin1String("blocked output")) {
    WriteFile(package, ParameterPackage());
    // A directory already holds the name of an output, so opening a file there for writing fails,
    // whatever rights the test runs with.
    fs::create_directory(dir / "abc.set");
  }
  Fixture f;
  f.Browse(ToQString(package));
  f.Convert();
  QCOMPARE(f.user.messages.size(), std::size_t{1});
  const QString text = f.user.messages[0].text;
  QCOMPARE(f.user.messages[0].caption, QStringLiteral("HInt"));
  QCOMPARE(f.user.messages[0].icon, changetocon::form::MessageIcon::Error);
  QVERIFY2(text.startsWith(QStringLiteral("转换失败。\n")), qPrintable(text));
  QVERIFY2(text.contains(says), qPrintable(text));
  QVERIFY2(text.contains(names), qPrintable(text));
  // After a failure the status is waiting, not done, so the window is as it was before the click.
  QCOMPARE(f.form.LabelRes->text(), kWaiting);
}

// Icon, details and folder are left at their defaults. The box then has no icon and no folder
// button, so OpenFolderButton() returns null, and callers have to expect that.
void MainFormTest::messageBoxHasOnlyOkButton() {
  const std::unique_ptr<QMessageBox> box =
      changetocon::gui::MakeMessageBox(nullptr, {.caption = "HInt", .text = "转换完成"});
  QCOMPARE(box->windowTitle(), QStringLiteral("HInt"));
  QCOMPARE(box->text(), kDone);
  QCOMPARE(box->icon(), QMessageBox::NoIcon);
  QCOMPARE(box->buttons().size(), 1);
  QCOMPARE(box->standardButton(box->buttons().front()), QMessageBox::Ok);
  QVERIFY(changetocon::gui::OpenFolderButton(*box) == nullptr);
}

// The enums travel as int, because a column's type must be known to Qt's meta-type system and int
// always is. They are cast back where they are used.
void MainFormTest::messageBoxCarriesIconDetailsAndFolder_data() {
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("expected");
  QTest::newRow("warning") << static_cast<int>(changetocon::form::MessageIcon::Warning)
                           << static_cast<int>(QMessageBox::Warning);
  QTest::newRow("error") << static_cast<int>(changetocon::form::MessageIcon::Error)
                         << static_cast<int>(QMessageBox::Critical);
}

void MainFormTest::messageBoxCarriesIconDetailsAndFolder() {
  QFETCH(int, icon);
  QFETCH(int, expected);
  const std::unique_ptr<QMessageBox> box = changetocon::gui::MakeMessageBox(
      nullptr, {.caption = "HInt",
                .text = "转换完成",
                .details = "已写出 9 个文件",
                .icon = static_cast<changetocon::form::MessageIcon>(icon),
                .folder = fs::path("/knit")});
  QCOMPARE(static_cast<int>(box->icon()), expected);
  QCOMPARE(box->text(), kDone);
  QCOMPARE(box->informativeText(), QStringLiteral("已写出 9 个文件"));
  // The OK button and the one that opens the folder, which is there because the message has a
  // folder.
  QCOMPARE(box->buttons().size(), 2);
  QAbstractButton* open = changetocon::gui::OpenFolderButton(*box);
  QVERIFY(open != nullptr);
  QCOMPARE(open->text(), QStringLiteral("打开文件夹"));
}

void MainFormTest::unpackWritesMembersAndArchive() {
  TempDir dir;
  const Bytes row = ToBytes("row table bytes");
  const Bytes notes = ToBytes("any member at all");
  // The archive is built apart from the compression, so its exact bytes are at hand to compare
  // with KnitCA1.tar.
  const Bytes tar = TarBuilder().Add("a.CNT", row).Add("notes.txt", notes).Build();
  WriteFile(dir / "abc.001", Gzip(tar));
  Fixture f;
  f.user.answers.push_back({ToQString(dir / "abc.001")});
  f.Click(f.form.Button1);
  QVERIFY(f.user.messages.empty());
  // Unpacking keeps member names as they are, capitals included, and takes members of any kind. In
  // this order capitals come before small letters, so KnitCA1.tar stands first.
  QCOMPARE(dir.FileNames(), (std::vector<std::string>{"KnitCA1.tar", "a.CNT", "abc.001", "notes.txt"}));
  QVERIFY(ReadFile(dir / "a.CNT") == row);
  QVERIFY(ReadFile(dir / "notes.txt") == notes);
  QVERIFY(ReadFile(dir / "KnitCA1.tar") == tar);
  QVERIFY2(f.form.Edit1->text().isEmpty(), "unpacking does not choose the package for conversion");
}

// The filter shows that the dialog was opened; after that a cancel must leave the package alone in
// its folder.
void MainFormTest::unpackCancelWritesNothing() {
  TempDir dir;
  WriteFile(dir / "abc.001", BuildPackage({{"a.CNT", ToBytes("rows")}}));
  Fixture f;
  f.user.answers.push_back({});
  f.Click(f.form.Button1);
  QCOMPARE(f.user.filtersSeen, QStringList{QStringLiteral("001 (*.001)")});
  QVERIFY(f.user.messages.empty());
  QCOMPARE(dir.FileNames(), std::vector<std::string>{"abc.001"});
}

void MainFormTest::unpackFailureShowsBox() {
  TempDir dir;
  WriteFile(dir / "abc.001", ToBytes("this is not a package"));
  Fixture f;
  f.user.answers.push_back({ToQString(dir / "abc.001")});
  f.Click(f.form.Button1);
  QCOMPARE(f.user.messages.size(), std::size_t{1});
  QCOMPARE(f.user.messages[0].caption, QStringLiteral("HInt"));
  const QString text = f.user.messages[0].text;
  QVERIFY2(text.startsWith(QStringLiteral("解包失败。\n")), qPrintable(text));
  QVERIFY2(text.contains(QStringLiteral("abc.001")), qPrintable(text));
  // A package that cannot be read leaves nothing behind, not even a KnitCA1.tar begun and given
  // up.
  QCOMPARE(dir.FileNames(), std::vector<std::string>{"abc.001"});
}

// An item is a kind and a name with a colon between: "file" and "folder" are made on disk,
// "remote" is used as a URL. The folder and remote rows end in .001 as well, so the name alone
// must not decide.
void MainFormTest::dropPackage_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<bool>("taken");
  QTest::newRow("package") << "file:abc.001" << true;
  QTest::newRow("upper-case extension") << "file:ABC.001" << true;
  QTest::newRow("other file") << "file:abc.txt" << false;
  QTest::newRow("folder named like a package") << "folder:dir.001" << false;
  QTest::newRow("remote package") << "remote:https://example.com/abc.001" << false;
}

void MainFormTest::dropPackage() {
  QFETCH(QString, item);
  QFETCH(bool, taken);
  TempDir dir;
  const QString kind = item.section(QLatin1Char(':'), 0, 0);
  const QString name = item.section(QLatin1Char(':'), 1);
  QUrl url;
  if (kind == QLatin1String("remote")) {
    url = QUrl(name);
  } else {
    const fs::path path = dir / name.toStdString();
    if (kind == QLatin1String("folder")) {
      fs::create_directory(path);
    } else {
      WriteFile(path, ToBytes("package"));
    }
    url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
  }
  // The events keep a pointer to this object and do not own it, so it has to outlive both.
  QMimeData mime;
  mime.setUrls({url});

  Fixture f;
  // Differs from the starting text, so a drop that is taken shows by resetting it and a refused
  // one by leaving it.
  f.form.LabelRes->setText(kDone);
  QDragEnterEvent enter(QPoint(200, 70), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Cleared before sending, so an accepted event afterwards was accepted while being handled.
  enter.setAccepted(false);
  QCoreApplication::sendEvent(&f.form, &enter);
  QCOMPARE(enter.isAccepted(), taken);
  // Qt passes a drop on to the widget that took the drag, so the enter event has to be sent first.
  QDropEvent drop(QPointF(200, 70), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&f.form, &drop);
  if (taken) {
    // The path box shows the system's own separators, while toLocalFile() gives forward slashes;
    // on Windows the two differ.
    QCOMPARE(f.form.Edit1->text(), QDir::toNativeSeparators(url.toLocalFile()));
    QCOMPARE(f.form.LabelRes->text(), kWaiting);
  } else {
    QVERIFY(f.form.Edit1->text().isEmpty());
    QCOMPARE(f.form.LabelRes->text(), kDone);
  }
}

void MainFormTest::dropOnPathBoxReachesWindow() {
  // Qt hands a drag to the innermost widget under the cursor that accepts
  // drops; a read-only path box that accepted them would swallow a
  // package dropped on it.
  Fixture f;
  QWidget* target = f.form.Edit1;
  while (target != nullptr && !target->acceptDrops()) target = target->parentWidget();
  // The walk goes up through Panel1 to the form, so this also fails if the panel accepts drops. If
  // nothing accepted them, target would end as null and fail as well.
  QCOMPARE(target, static_cast<QWidget*>(&f.form));
}

// Makes main() and the QApplication the widgets need. The moc output is included last, as it needs
// the full class declaration above.
QTEST_MAIN(MainFormTest)
#include "mainform_test.moc"
