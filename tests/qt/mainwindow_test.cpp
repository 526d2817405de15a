// The main window driven as a user would: its layout, the browse and
// convert commands through stand-ins for the dialog and the message box,
// and drops. What the commands make of a package (the bytes written, the
// words of a box) is the form model's, tested there with the engine; here,
// that the controls reach the model and the window shows what it says.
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
#include <mutex>

#include "app/qt/FormServices.h"
#include "app/qt/MainWindow.h"
#include "tests/qt/FakeUser.h"
#include "app/qt/WindowCaption.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/ParameterPackage.h"

namespace fs = std::filesystem;
using changetocon::qt::FormServices;
using changetocon::qt::MainWindow;
using namespace changetocon::testing;

namespace {

// The status line of a fresh window, compared whole: tests that choose a path, cancel or drop
// expect exactly this text.
const QString kWaiting = QStringLiteral("等待转换");
// Serves twice: as the whole text of the message box and as the beginning of the status line,
// which may say more after it.
const QString kDone = QStringLiteral("转换完成");

// An engine that records the tables each conversion was asked for and
// answers that one file was written beside the package.
struct TablesSeen {
  // Held while convert appends to tables, so calls from more than one thread cannot corrupt the
  // vector. The test reads tables without it, after Convert() has waited for the work to end.
  std::mutex mutex;
  // One entry for each call of convert, in call order, so its size also tells how often the engine
  // ran.
  std::vector<changetocon::ConvertOptions> tables;

  // Starts from the default engine and replaces convert alone. The lambda keeps a pointer to this
  // object, so the object must neither move nor die while a window still holds the engine.
  changetocon::form::FormEngine Engine() {
    changetocon::form::FormEngine engine = changetocon::form::DefaultFormEngine();
    engine.convert = [this](const fs::path& package, const fs::path&, const changetocon::ConvertOptions& asked,
                            const changetocon::EngineOptions&) {
      const std::lock_guard lock(mutex);
      tables.push_back(asked);
      changetocon::Report report;
      // Only the report claims a file: "/knit/abc.001" becomes "/knit/abc.set" by name, and
      // nothing is read or written, so the package need not exist.
      report.written = {fs::path(package).replace_extension(".set")};
      return report;
    };
    return engine;
  }
};

// A window with a fake user, shown offscreen.
// Browse and convert wait, as a user would, until the window's work is over.
struct Fixture {
  // Declared before form on purpose: members are built in this order and destroyed in reverse, so
  // the services taken from user are there before the window and outlast it.
  FakeUser user;
  MainWindow form;
  // Without an argument the window gets the real engine, so a test that converts then works on
  // real files. A test that passes its own engine can use paths that do not exist.
  explicit Fixture(changetocon::form::FormEngine engine = changetocon::form::DefaultFormEngine())
      : form(user.Services(), std::move(engine)) {
    form.show();
  }

  void Browse(const QString& path) {
    user.answers.push_back({path});
    QTest::mouseClick(form.browseButton, Qt::LeftButton);
    Settle(form);
  }
  // What this does depends on an earlier Browse: with a path chosen the click converts, with none
  // it opens the file dialog.
  void Convert() {
    QTest::mouseClick(form.convertButton, Qt::LeftButton);
    Settle(form);
  }
  void Click(QPushButton* button) {
    button->click();
    Settle(form);
  }
};

// The whole status line (the label shows it elided to its width).
QString Status(const MainWindow& form) { return form.statusLabel->toolTip(); }

// findChild looks only below the window and would not find the window itself, so that name is
// matched by hand. For a name no child bears the result is null, which callers must check before
// using it.
QWidget* Named(MainWindow& form, const QString& name) {
  return name == QLatin1String("MainWindow") ? &form : form.findChild<QWidget*>(name);
}

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data only fills the
// table for the slot it is named after, which then runs once per row. Tests that need a window
// build their own Fixture, so no choice or tick carries over from one to the next.
class MainWindowTest : public QObject {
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
  void tabOrderFollowsTheForm();
  void tabKeyWalksControlsInOrder();
  void captionFromBuildDate_data();
  void captionFromBuildDate();
  void captionCarriesThisBuildsDate();
  void windowOpensCentred();

  void browseFillsPathBox();
  void browseCancelChangesNothing();
  void browseTwiceKeepsSecondPath();

  void convertWithNothingChosenOpensTheDialog();
  void convertFlags_data();
  void convertFlags();
  void convertPackageWithNameOutsideCodePage();
  void failureReachesTheBoxAndTheStatusLine();
  void elidedStatusLineKeepsTheFileName();
  void messageBoxHasOnlyOkButton();
  void messageBoxCarriesIconDetailsAndFolder_data();
  void messageBoxCarriesIconDetailsAndFolder();

  void dropPackage_data();
  void dropPackage();
  void dropOnPathBoxReachesWindow();
};

void MainWindowTest::controlGeometry_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  // The form's own places at its own size, from its layout table (whose
  // numbers formlayout_test states); the check boxes in the group's area.
  using changetocon::form::FormPart;
  // A widget's geometry counts from its parent's corner, while the table counts from the form's.
  // The check boxes sit in the group, so its corner is subtracted: with a group at (10, 60), a box
  // at (20, 80) on the form would be expected at (10, 20).
  const QPoint group = WidgetPlace(FormPart::TablesGroup).topLeft();
  QTest::newRow("panel") << "panel" << "MainWindow"
                         << QRect(0, 0, changetocon::form::kClientWidth, changetocon::form::kClientHeight);
  QTest::newRow("pathLabel") << "pathLabel" << "panel" << WidgetPlace(FormPart::PathLabel);
  QTest::newRow("convertButton") << "convertButton" << "panel" << WidgetPlace(FormPart::Convert);
  QTest::newRow("pathBox") << "pathBox" << "panel" << WidgetPlace(FormPart::PathBox);
  QTest::newRow("browseButton") << "browseButton" << "panel" << WidgetPlace(FormPart::Browse);
  QTest::newRow("tablesGroup") << "tablesGroup" << "panel" << WidgetPlace(FormPart::TablesGroup);
  QTest::newRow("stitchBox") << "stitchBox" << "tablesGroup" << WidgetPlace(FormPart::StitchBox).translated(-group);
  QTest::newRow("speedBox") << "speedBox" << "tablesGroup" << WidgetPlace(FormPart::SpeedBox).translated(-group);
  QTest::newRow("outputToggle") << "outputToggle" << "panel" << WidgetPlace(FormPart::OutputToggle);
  QTest::newRow("outputBox") << "outputBox" << "panel" << WidgetPlace(FormPart::OutputBox);
  QTest::newRow("outputButton") << "outputButton" << "panel" << WidgetPlace(FormPart::OutputChoose);
}

void MainWindowTest::controlGeometry() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  Fixture f;
  // The places in the rows hold only at this size, so a window that opens larger or smaller fails
  // here first and not at some control.
  QCOMPARE(f.form.size(), QSize(changetocon::form::kClientWidth, changetocon::form::kClientHeight));
  QWidget* widget = Named(f.form, name);
  QVERIFY2(widget != nullptr, qPrintable(name));
  // Checked before the rectangle, since the same numbers under another parent would mean another
  // place on the form.
  QCOMPARE(widget->parentWidget(), Named(f.form, parent));
  QCOMPARE(widget->geometry(), geometry);
}

void MainWindowTest::controlTexts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  // Qt Test turns these char literals into QString by reading them as UTF-8, so this source must
  // stay in UTF-8 for the Chinese texts to match.
  QTest::newRow("pathLabel") << "pathLabel" << "选择转换的文件";
  QTest::newRow("convertButton") << "convertButton" << "转换";
  QTest::newRow("pathBox") << "pathBox" << "";
  QTest::newRow("browseButton") << "browseButton" << "浏览";
  QTest::newRow("tablesGroup") << "tablesGroup" << "输出参数";
  QTest::newRow("stitchBox") << "stitchBox" << "度目";
  QTest::newRow("speedBox") << "speedBox" << "速度";
}

void MainWindowTest::controlTexts() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  Fixture f;
  QWidget* widget = Named(f.form, name);
  QVERIFY2(widget != nullptr, qPrintable(name));
  // A group box keeps its caption in the property "title" and has no "text". Asking for a property
  // that does not exist gives an empty string and not an error, so the right name has to be picked
  // by type.
  const char* property = qobject_cast<QGroupBox*>(widget) != nullptr ? "title" : "text";
  QCOMPARE(widget->property(property).toString(), text);
}

void MainWindowTest::controlFonts_data() {
  QTest::addColumn<QString>("name");
  // QFont gives -1 as the pixel size of a font that was set in points, so these rows also require
  // sizes set in pixels, which do not change with the screen's resolution.
  QTest::addColumn<int>("pixelSize");
  QTest::addColumn<bool>("bold");
  QTest::newRow("window") << "MainWindow" << 11 << false;
  QTest::newRow("pathLabel") << "pathLabel" << 12 << false;
  QTest::newRow("convertButton") << "convertButton" << 11 << false;
  QTest::newRow("stitchBox") << "stitchBox" << 11 << false;
}

void MainWindowTest::controlFonts() {
  QFETCH(QString, name);
  QFETCH(int, pixelSize);
  QFETCH(bool, bold);
  Fixture f;
  // This is the font the widget ends up with, its own or one inherited from a parent, so the rows
  // do not care on which widget it was set.
  const QFont font = Named(f.form, name)->font();
  QCOMPARE(font.pixelSize(), pixelSize);
  QCOMPARE(font.bold(), bold);
  // The family is compared only where Tahoma is installed; elsewhere size and weight alone decide.
  if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) QCOMPARE(font.family(), QStringLiteral("Tahoma"));
}

void MainWindowTest::controlVisibility_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("visible");
  QTest::newRow("panel") << "panel" << true;
  QTest::newRow("pathLabel") << "pathLabel" << true;
  QTest::newRow("convertButton") << "convertButton" << true;
  QTest::newRow("pathBox") << "pathBox" << true;
  QTest::newRow("browseButton") << "browseButton" << true;
  QTest::newRow("tablesGroup") << "tablesGroup" << true;
  QTest::newRow("stitchBox") << "stitchBox" << true;
  QTest::newRow("speedBox") << "speedBox" << true;
}

void MainWindowTest::controlVisibility() {
  QFETCH(QString, name);
  QFETCH(bool, visible);
  Fixture f;
  // isVisible() is true only if the parents up to the window are shown too, so this relies on the
  // fixture having called show().
  QCOMPARE(Named(f.form, name)->isVisible(), visible);
}

void MainWindowTest::startState() {
  Fixture f;
  QVERIFY(f.form.pathBox->text().isEmpty());
  QVERIFY(f.form.pathBox->isReadOnly());
  // Both tables are converted unless the user unticks them; convertFlags builds on this start and
  // clicks only the boxes it wants off.
  QVERIFY(f.form.stitchBox->isChecked());
  QVERIFY(f.form.speedBox->isChecked());
  QCOMPARE(Status(f.form), kWaiting);
  QCOMPARE(f.form.openDialog.FileName(), QString());
}

void MainWindowTest::pathBoxCannotBeTypedInto() {
  Fixture f;
  // A path is put in first so that Backspace has something to delete; in an empty box that key
  // would change nothing in any case.
  f.Browse(QStringLiteral("/knit/abc.001"));
  f.form.pathBox->setFocus();
  QTest::keyClicks(f.form.pathBox, QStringLiteral("xyz"));
  QTest::keyClick(f.form.pathBox, Qt::Key_Backspace);
  QCOMPARE(f.form.pathBox->text(), QStringLiteral("/knit/abc.001"));
}

void MainWindowTest::tabOrderFollowsTheForm() {
  Fixture f;
  // Only the controls listed here are compared. Labels, the panel and Qt's inner widgets are in
  // the chain as well and are passed over below.
  const QList<QWidget*> expected = {f.form.convertButton,
                                    f.form.pathBox, f.form.browseButton, f.form.stitchBox,
                                    f.form.speedBox, f.form.outputToggle, f.form.outputBox, f.form.outputButton};
  // Qt keeps one focus chain for the window; the named controls must come
  // in the form's order.
  QList<QWidget*> chain;
  // The chain is a ring through the widgets of the window, so the walk starts just after the
  // window and ends on coming back to it. The guard stops after 100 steps if it never does.
  QWidget* widget = f.form.nextInFocusChain();
  for (int guard = 0; widget != &f.form && guard < 100; ++guard, widget = widget->nextInFocusChain()) {
    if (expected.contains(widget)) chain << widget;
  }
  // Equal lists mean the same controls in the same order, so a control missing from the chain
  // fails as surely as a misplaced one.
  QCOMPARE(chain, expected);
}

void MainWindowTest::tabKeyWalksControlsInOrder() {
  Fixture f;
  // Qt reports a focus widget only while one of its windows is active, so without this and the
  // wait after it focusWidget() could be null.
  QApplication::setActiveWindow(&f.form);
  QVERIFY(QTest::qWaitForWindowActive(&f.form));
  // The first control to hold the focus is the convert button.
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.form.convertButton));
  // The walk starts from the convert button, which is therefore last in the list: the eighth Tab
  // has to wrap round to it.
  const QList<QWidget*> walk = {f.form.pathBox,      f.form.browseButton, f.form.stitchBox,
                                f.form.speedBox,     f.form.outputToggle, f.form.outputBox,
                                f.form.outputButton, f.form.convertButton};
  for (QWidget* next : walk) {
    // The key goes to whatever holds the focus now, so each step starts where the one before
    // ended, and the first wrong step ends the test.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
}

void MainWindowTest::captionFromBuildDate_data() {
  QTest::addColumn<QString>("buildDate");
  QTest::addColumn<QString>("caption");
  QTest::newRow("two-digit day") << "Oct 19 2018" << "Vexora解码 V.Oct 19 2018 - 1";
  // __DATE__ pads a one-digit day with a space; the caption keeps one space.
  QTest::newRow("one-digit day") << "Oct  9 2018" << "Vexora解码 V.Oct 9 2018 - 1";
}

void MainWindowTest::captionFromBuildDate() {
  QFETCH(QString, buildDate);
  QFETCH(QString, caption);
  // toLatin1() makes a temporary that lives until the whole statement is done, so the pointer
  // passed on stays valid during the call.
  QCOMPARE(changetocon::qt::WindowCaption(changetocon::form::Language::Chinese, buildDate.toLatin1().constData()), caption);
}

void MainWindowTest::captionCarriesThisBuildsDate() {
  Fixture f;
  // The date differs from build to build, so only its shape is checked. The day may not start with
  // a zero or a second space: "9" and "19" match, "09" and " 9" do not. The year has to lie
  // between 2000 and 2099.
  static const QRegularExpression pattern(
      QStringLiteral("^Vexora解码 V\\.(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [1-9][0-9]? 20[0-9]{2} - 1$"));
  QVERIFY2(pattern.match(f.form.windowTitle()).hasMatch(), qPrintable(f.form.windowTitle()));
}

void MainWindowTest::windowOpensCentred() {
  Fixture f;
  // The frame around the window is known only once the window system has shown it, and the centre
  // is measured with the frame.
  QVERIFY(QTest::qWaitForWindowExposed(&f.form));
  const QPoint screenCentre = f.form.screen()->availableGeometry().center();
  const QPoint offset = f.form.frameGeometry().center() - screenCentre;
  // Centres are whole pixels, so halving odd sizes can shift them slightly. The two distances are
  // added: an offset of (1, 1) makes 2 and passes, (2, 1) makes 3 and fails.
  QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("off by %1,%2").arg(offset.x()).arg(offset.y())));
}

void MainWindowTest::browseFillsPathBox() {
  Fixture f;
  f.Browse(QStringLiteral("/knit/abc.001"));
  QCOMPARE(f.form.pathBox->text(), QStringLiteral("/knit/abc.001"));
  // Choosing a file does not start a conversion: the status stays as it was and no box appears.
  QCOMPARE(Status(f.form), kWaiting);
  // Comparing the whole list shows two things at once: the dialog opened exactly once, and with
  // this filter.
  QCOMPARE(f.user.filtersSeen, QStringList{QStringLiteral("001 (*.001)")});
  QVERIFY(f.user.messages.empty());
}

void MainWindowTest::browseCancelChangesNothing() {
  Fixture f;
  f.Browse(QStringLiteral("/knit/abc.001"));
  const QString status = Status(f.form);
  // An empty answer is a dialog the user cancelled. The click is sent directly because Browse()
  // would queue a path.
  f.user.answers.push_back({});
  QTest::mouseClick(f.form.browseButton, Qt::LeftButton);
  // Proves that the second dialog did open; without this the test would also pass if the click did
  // nothing.
  QCOMPARE(f.user.filtersSeen.size(), 2);
  QCOMPARE(f.form.pathBox->text(), QStringLiteral("/knit/abc.001"));
  QCOMPARE(Status(f.form), status);
}

void MainWindowTest::browseTwiceKeepsSecondPath() {
  Fixture f;
  f.Browse(QStringLiteral("/knit/first.001"));
  f.Browse(QStringLiteral("/knit/second.001"));
  // The second choice replaces the first; the two are not gathered into a batch.
  QCOMPARE(f.form.pathBox->text(), QStringLiteral("/knit/second.001"));
}

void MainWindowTest::convertWithNothingChosenOpensTheDialog() {
  Fixture f;
  f.Convert();
  // The click leads to the dialog, and since no answer was queued nothing is chosen. No message
  // and an unchanged status then show that no conversion followed.
  QCOMPARE(f.user.filtersSeen.size(), 1);
  QVERIFY(f.user.messages.empty());
  QCOMPARE(Status(f.form), kWaiting);
}

void MainWindowTest::convertFlags_data() {
  QTest::addColumn<bool>("stitch");
  QTest::addColumn<bool>("speed");
  // All four combinations are needed: the two with a single box ticked would reveal boxes wired to
  // each other's table, the other two a box that is ignored.
  QTest::newRow("flags 0") << false << false;
  QTest::newRow("flags 1 (度目)") << true << false;
  QTest::newRow("flags 2 (速度)") << false << true;
  QTest::newRow("flags 3") << true << true;
}

// Clicks on the boxes reach the engine as the tables to convert; what the
// tables make of the written bytes is the model's test.
void MainWindowTest::convertFlags() {
  QFETCH(bool, stitch);
  QFETCH(bool, speed);
  // Declared before the fixture, so it is destroyed after it; the window's engine points into this
  // object.
  TablesSeen engine;
  Fixture f(engine.Engine());
  f.Browse(QStringLiteral("/knit/abc.001"));
  // Boxes start ticked, so a click is sent only to turn one off. It goes to x = 6 at half height,
  // near the left edge: by default mouseClick aims at the widget's centre, and in a check box
  // wider than its text that point may not react.
  if (!stitch) QTest::mouseClick(f.form.stitchBox, Qt::LeftButton, {}, QPoint(6, f.form.stitchBox->height() / 2));
  if (!speed) QTest::mouseClick(f.form.speedBox, Qt::LeftButton, {}, QPoint(6, f.form.speedBox->height() / 2));
  // Checked before converting, so that a click which missed its box fails here and is not mistaken
  // for a wrong table in the engine.
  QCOMPARE(f.form.stitchBox->isChecked(), stitch);
  QCOMPARE(f.form.speedBox->isChecked(), speed);
  f.Convert();

  // Must come before tables[0] is read: a failed comparison leaves the test, so an empty vector is
  // never indexed.
  QCOMPARE(engine.tables.size(), std::size_t{1});
  QCOMPARE(engine.tables[0].convertStitchTable, stitch);
  QCOMPARE(engine.tables[0].convertSpeedTable, speed);
  QCOMPARE(f.user.messages.size(), std::size_t{1});
  QCOMPARE(f.user.messages[0].caption, QStringLiteral("HInt"));
  QCOMPARE(f.user.messages[0].text, kDone);
  QVERIFY2(Status(f.form).startsWith(kDone), qPrintable(Status(f.form)));
}

void MainWindowTest::convertPackageWithNameOutsideCodePage() {
  // Chinese, Greek and Cyrillic together fit no single narrow code page.
  TempDir dir;
  // A u8 literal is read as UTF-8 on every platform, whereas a plain narrow string would be taken
  // in the system's own encoding and could lose some of these letters.
  const fs::path folder = dir.path() / fs::path(u8"针织 Ωмя");
  fs::create_directory(folder);
  WriteFile(folder / fs::path(u8"花型Ω.001"), ParameterPackage());
  Fixture f;
  f.Browse(ToQString(folder / fs::path(u8"花型Ω.001")));
  f.Convert();
  QCOMPARE(f.user.messages.size(), std::size_t{1});
  QCOMPARE(f.user.messages[0].text, kDone);
  // The real engine ran here, so the file is on disk: it keeps the package's name, with .set in
  // place of .001, and holds the member's bytes unchanged.
  QVERIFY(ReadFile(folder / fs::path(u8"花型Ω.set")) == kSettingsMember);
}

// A failure reaches the message box with its icon, and the status line;
// its words are the model's test.
void MainWindowTest::failureReachesTheBoxAndTheStatusLine() {
  TempDir dir;
  Fixture f;
  // The file is never created. Choosing a path does not open it, so the failure comes only from
  // the conversion.
  f.Browse(ToQString(dir / "missing.001"));
  f.Convert();
  QCOMPARE(f.user.messages.size(), std::size_t{1});
  QCOMPARE(f.user.messages[0].caption, QStringLiteral("HInt"));
  QCOMPARE(f.user.messages[0].icon, changetocon::form::MessageIcon::Error);
  // The first line is fixed and the reason follows after the line break, so only the beginning is
  // compared.
  QVERIFY2(f.user.messages[0].text.startsWith(QStringLiteral("转换失败。\n")), qPrintable(f.user.messages[0].text));
  QVERIFY2(Status(f.form).startsWith(QStringLiteral("转换失败")), qPrintable(Status(f.form)));
  // A failure must not leave the button disabled, or the user could not try again.
  QVERIFY(f.form.convertButton->isEnabled());
}

void MainWindowTest::elidedStatusLineKeepsTheFileName() {
  // A package deep in folders whose names alone are wider than the label.
  TempDir dir;
  fs::path deep = dir.path();
  // Each name has 27 characters, so six make 162 before separators and the temporary folder's own
  // path are added.
  for (int i = 0; i < 6; ++i) deep /= "folder-of-the-night-shift-" + std::to_string(i);
  fs::create_directories(deep);
  const QString name = QStringLiteral("A101-front-panel.001");
  Fixture f;
  // Only the folders exist, not the package, so the status comes from a conversion that found no
  // file; it still has to name that file.
  f.Browse(ToQString(deep / name.toStdString()));
  f.Convert();
  const QString shown = f.form.statusLabel->text();
  QVERIFY2(Status(f.form).size() > shown.size(), qPrintable(shown));
  // Cutting the text at its end would lose the file name first, as it comes after all the folders;
  // the ellipsis has to stand for something else.
  QVERIFY2(shown.contains(name), qPrintable(shown));
  QVERIFY2(shown.contains(QStringLiteral("…")), qPrintable(shown));
  QVERIFY(f.form.statusLabel->fontMetrics().horizontalAdvance(shown) <= f.form.statusLabel->width());
}

void MainWindowTest::messageBoxHasOnlyOkButton() {
  // Details, icon and folder are left at their defaults, which must give a box with no icon and no
  // second button.
  const std::unique_ptr<QMessageBox> box =
      changetocon::qt::MakeMessageBox(nullptr, {.caption = "HInt", .text = "转换完成"});
  QCOMPARE(box->windowTitle(), QStringLiteral("HInt"));
  QCOMPARE(box->text(), kDone);
  QCOMPARE(box->icon(), QMessageBox::NoIcon);
  QCOMPARE(box->buttons().size(), 1);
  QCOMPARE(box->standardButton(box->buttons().front()), QMessageBox::Ok);
  QVERIFY(changetocon::qt::OpenFolderButton(*box) == nullptr);
}

void MainWindowTest::messageBoxCarriesIconDetailsAndFolder_data() {
  // Both enums travel as int, a type Qt Test can store in a column without registration; the test
  // casts the value back before use.
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("expected");
  QTest::newRow("warning") << static_cast<int>(changetocon::form::MessageIcon::Warning)
                           << static_cast<int>(QMessageBox::Warning);
  QTest::newRow("error") << static_cast<int>(changetocon::form::MessageIcon::Error)
                         << static_cast<int>(QMessageBox::Critical);
}

void MainWindowTest::messageBoxCarriesIconDetailsAndFolder() {
  QFETCH(int, icon);
  QFETCH(int, expected);
  const std::unique_ptr<QMessageBox> box = changetocon::qt::MakeMessageBox(
      nullptr, {.caption = "HInt",
                .text = "转换完成",
                .details = "已写出 9 个文件",
                .icon = static_cast<changetocon::form::MessageIcon>(icon),
                .folder = fs::path("/knit")});
  QCOMPARE(static_cast<int>(box->icon()), expected);
  QCOMPARE(box->text(), kDone);
  QCOMPARE(box->informativeText(), QStringLiteral("已写出 9 个文件"));
  // The folder is what adds the second button, next to OK.
  QCOMPARE(box->buttons().size(), 2);
  QAbstractButton* open = changetocon::qt::OpenFolderButton(*box);
  QVERIFY(open != nullptr);
  QCOMPARE(open->text(), QStringLiteral("打开文件夹"));
}

void MainWindowTest::dropPackage_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<bool>("taken");
  QTest::newRow("package") << "file:abc.001" << true;
  QTest::newRow("upper-case extension") << "file:ABC.001" << true;
  QTest::newRow("other file") << "file:abc.txt" << false;
  QTest::newRow("folder named like a package") << "folder:dir.001" << false;
  QTest::newRow("remote package") << "remote:https://example.com/abc.001" << false;
}

void MainWindowTest::dropPackage() {
  QFETCH(QString, item);
  QFETCH(bool, taken);
  TempDir dir;
  // The item is split at its first colon only: "file:abc.001" gives "file" and "abc.001", and the
  // remote item keeps the colon inside its address because the second call takes everything after
  // the first one.
  const QString kind = item.section(QLatin1Char(':'), 0, 0);
  const QString name = item.section(QLatin1Char(':'), 1);
  QUrl url;
  if (kind == QLatin1String("remote")) {
    url = QUrl(name);
  } else {
    const fs::path path = dir / name.toStdString();
    if (kind == QLatin1String("folder")) {
      // The folder has to exist on disk, since the name alone looks like a package and only the
      // file system tells the two apart.
      fs::create_directory(path);
    } else {
      WriteFile(path, ToBytes("package"));
    }
    url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
  }
  // Both events keep just a pointer to this object, so it has to outlive them.
  QMimeData mime;
  mime.setUrls({url});

  Fixture f;
  QDragEnterEvent enter(QPoint(200, 70), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Cleared first, so that an accepted event can only mean that the window accepted it.
  enter.setAccepted(false);
  QCoreApplication::sendEvent(&f.form, &enter);
  QCOMPARE(enter.isAccepted(), taken);
  QDropEvent drop(QPointF(200, 70), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Sent even when the drag was refused, which makes the drop handler judge the item by itself; a
  // refused item must leave the path empty.
  QCoreApplication::sendEvent(&f.form, &drop);
  if (taken) {
    // The box shows the path with the platform's separators, so on Windows the slashes of the
    // URL's path appear as backslashes.
    QCOMPARE(f.form.pathBox->text(), QDir::toNativeSeparators(url.toLocalFile()));
    QCOMPARE(Status(f.form), kWaiting);
  } else {
    QVERIFY(f.form.pathBox->text().isEmpty());
    QCOMPARE(Status(f.form), kWaiting);
  }
}

void MainWindowTest::dropOnPathBoxReachesWindow() {
  // Qt hands a drag to the innermost widget under the cursor that accepts
  // drops; a read-only path box that accepted them would swallow a
  // package dropped on it.
  Fixture f;
  // Climbs from the path box as Qt would and stops at the first widget that accepts drops.
  // Stopping at the window shows that neither the box nor anything between them does; if nothing
  // accepted, the pointer would end null and fail.
  QWidget* target = f.form.pathBox;
  while (target != nullptr && !target->acceptDrops()) target = target->parentWidget();
  QCOMPARE(target, static_cast<QWidget*>(&f.form));
}

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
