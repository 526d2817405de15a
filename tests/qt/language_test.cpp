// The Qt window in English and in Chinese: every label from the catalog,
// the form's own texts kept in both, English labels that fit their
// controls; the program's own command line (--help, a wrong option, --);
// and the path boxes disabled while busy.
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QtTest>
#include <atomic>
#include <thread>

#include "app/qt/BatchResultsDialog.h"
#include "app/qt/FormServices.h"
#include "app/qt/MainWindow.h"
#include "app/qt/WindowCaption.h"
#include "tests/qt/FakeUser.h"
#include "tests/support/PackageBuilder.h"
#include "tests/support/ParameterPackage.h"

namespace fs = std::filesystem;
using changetocon::form::Language;
using changetocon::qt::MainWindow;
using namespace changetocon;
using namespace changetocon::testing;

namespace {

// Tests the window's wording in both languages by two routes. Most tests build a MainWindow in
// this process over a FakeUser, press its buttons by calling its methods, let Settle run the event
// loop until the work ends, then read the widgets and the recorded messages; the command-line
// tests start the built program through RunGui and read its exit code and output. Text reads a
// widget by casting to each kind in turn and gives an empty text for any other kind or for null,
// so a misspelt object name fails a comparison instead of crashing. NeededWidth builds on Text but
// needs a real widget.
QString Text(const QWidget* widget) {
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  if (const auto* box = qobject_cast<const QLineEdit*>(widget)) return box->text();
  return {};
}

// The room a control's text needs: a check box's indicator and spacing
// before it, a button's margins around it.
int NeededWidth(const QWidget* widget) {
  // Measured in the widget's own font, so the result follows the style and font the test runs
  // under.
  const int text = widget->fontMetrics().horizontalAdvance(Text(widget));
  // With 60 pixels of text, a 13-pixel indicator and 6 pixels of spacing, the answer is 79.
  if (qobject_cast<const QCheckBox*>(widget) != nullptr) {
    return text + widget->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
           widget->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
  }
  if (qobject_cast<const QPushButton*>(widget) != nullptr) {
    return text + 2 * widget->style()->pixelMetric(QStyle::PM_ButtonMargin);
  }
  if (qobject_cast<const QGroupBox*>(widget) != nullptr) return text + 16;
  // Labels and line edits end here, with nothing added around the text.
  return text;
}

}  // namespace

// Qt Test runs each private slot as a test, and first calls the slot of the same name ending in
// _data, if there is one, to fill its rows. The class has no fields, so no test leaves state in it
// for the next.
class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void labels_data();
  void labels();
  void englishLabelsFitTheirControls();
  void formsOwnTextsInTheWindowsLanguage();
  void modelTextsFollowTheWindow();
  void resultsViewInEnglish();
  void messageBoxButtonInEnglish();
  void pathBoxesDisabledWhileBusy();
  void helpPrintsUsage();
  void unknownOptionIsRefused_data();
  void unknownOptionIsRefused();
  void doubleDashOpensPackageNamedLikeAnOption();
};

void LanguageTest::labels_data() {
  // The column names and types must match the QFETCH lines in labels(), which look them up by name
  // at run time. Plain literals streamed into a QString column are read as UTF-8, which the
  // Chinese texts and the ellipses depend on.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("chinese");
  QTest::addColumn<QString>("english");
  QTest::newRow("pathLabel") << "pathLabel" << "选择转换的文件" << "Package";
  QTest::newRow("browseButton") << "browseButton" << "浏览" << "Browse…";
  QTest::newRow("convertButton") << "convertButton" << "转换" << "Convert";
  QTest::newRow("cancelButton") << "cancelButton" << "取消" << "Cancel";
  QTest::newRow("tablesGroup") << "tablesGroup" << "输出参数" << "Parameter tables";
  QTest::newRow("stitchBox") << "stitchBox" << "度目" << "Stitch table";
  QTest::newRow("speedBox") << "speedBox" << "速度" << "Speed table";
  QTest::newRow("outputToggle") << "outputToggle" << "输出到" << "Output";
  QTest::newRow("outputButton") << "outputButton" << "选择…" << "Choose…";
  // A new FakeUser remembers no output folder, so this is the text for the case where none has
  // been chosen.
  QTest::newRow("outputBox") << "outputBox" << "各包所在的文件夹" << "The folder of each package";
}

void LanguageTest::labels() {
  QFETCH(QString, name);
  QFETCH(QString, chinese);
  QFETCH(QString, english);
  // Declared before the windows so that it is destroyed after them: the services they receive are
  // lambdas holding a pointer to this object.
  FakeUser user;
  MainWindow zh(user.Services(), form::DefaultFormEngine(), Language::Chinese);
  MainWindow en(user.Services(), form::DefaultFormEngine(), Language::English);
  QCOMPARE(Text(zh.findChild<QWidget*>(name)), chinese);
  QCOMPARE(Text(en.findChild<QWidget*>(name)), english);
  // The default window is the Chinese one.
  MainWindow byDefault(user.Services());
  QCOMPARE(Text(byDefault.findChild<QWidget*>(name)), chinese);
}

void LanguageTest::englishLabelsFitTheirControls() {
  FakeUser user;
  MainWindow en(user.Services(), form::DefaultFormEngine(), Language::English);
  MainWindow zh(user.Services(), form::DefaultFormEngine(), Language::Chinese);
  // Shown before measuring, because Qt applies the final style and font to widgets no later than
  // when they are first shown.
  en.show();
  zh.show();
  // Checked first, since comparing each control's place below only means something when both
  // windows are the same size.
  QCOMPARE(en.size(), zh.size());
  for (const char* name : {"pathLabel", "browseButton", "convertButton", "cancelButton", "tablesGroup", "stitchBox",
                           "speedBox", "outputToggle", "outputButton"}) {
    // Each name in the list must be the object name of a child, because NeededWidth and the lines
    // below use the pointer without testing it.
    const QWidget* control = en.findChild<QWidget*>(QString::fromLatin1(name));
    QVERIFY2(NeededWidth(control) <= control->width(),
             qPrintable(QStringLiteral("%1: \"%2\" needs %3 of %4 pixels")
                            .arg(QLatin1String(name), Text(control))
                            .arg(NeededWidth(control))
                            .arg(control->width())));
    // Each control keeps the place the Chinese window gives it.
    QCOMPARE(control->geometry(), zh.findChild<QWidget*>(QString::fromLatin1(name))->geometry());
  }
}

void LanguageTest::formsOwnTextsInTheWindowsLanguage() {
  FakeUser user;
  MainWindow zh(user.Services(), form::DefaultFormEngine(), Language::Chinese);
  QCOMPARE(zh.windowTitle(), qt::WindowCaption(Language::Chinese));
  QVERIFY(zh.windowTitle().startsWith(QStringLiteral("Vexora解码 V.")));
  QCOMPARE(zh.statusLabel->toolTip(), QStringLiteral("等待转换"));
  MainWindow en(user.Services(), form::DefaultFormEngine(), Language::English);
  QCOMPARE(en.windowTitle(), qt::WindowCaption(Language::English));
  QVERIFY(en.windowTitle().startsWith(QStringLiteral("changetocon V.")));
  // section from index 1 gives everything after the first dot: a title ending in "V.1.2" yields
  // "1.2". The two captions may differ in name but must carry the same version.
  QCOMPARE(en.windowTitle().section(QLatin1Char('.'), 1), zh.windowTitle().section(QLatin1Char('.'), 1));
  QCOMPARE(en.statusLabel->toolTip(), QStringLiteral("Waiting for conversion"));

  // The success box: "Hint" over "Conversion complete", its details in English.
  TempDir dir;
  WriteFile(dir / "abc.001", ParameterPackage());
  // Queued before the click, because the file dialog takes its answer from this queue and an empty
  // queue counts as a cancel.
  user.answers.push_back({ToQString(dir / "abc.001")});
  en.show();
  en.BrowseClicked();
  // The browse has to finish before the conversion is asked for; Settle also keeps the event loop
  // running, without which the window's work could not report its end.
  QVERIFY(Settle(en));
  en.ConvertClicked();
  QVERIFY(Settle(en));
  // Exactly one box for both steps: choosing a good package shows none, converting it shows one.
  QCOMPARE(user.messages.size(), std::size_t{1});
  QCOMPARE(user.messages[0].caption, QStringLiteral("Hint"));
  QCOMPARE(user.messages[0].text, QStringLiteral("Conversion complete"));
  QVERIFY2(user.messages[0].details.startsWith(QStringLiteral("Wrote ")), qPrintable(user.messages[0].details));
  QVERIFY2(en.statusLabel->toolTip().startsWith(QStringLiteral("Converted: wrote ")),
           qPrintable(en.statusLabel->toolTip()));
}

void LanguageTest::modelTextsFollowTheWindow() {
  TempDir dir;
  const fs::path missing = dir / "missing.001";
  for (const Language language : {Language::Chinese, Language::English}) {
    // A fresh user for each language, so the count of messages below starts from zero.
    FakeUser user;
    MainWindow window(user.Services(), form::DefaultFormEngine(), language);
    window.show();
    // The fake dialog hands back any path without checking that the file exists, which is how a
    // missing package reaches the window.
    user.answers.push_back({ToQString(missing)});
    window.BrowseClicked();
    QVERIFY(Settle(window));
    const QString facts = window.factsLabel->text();
    const QString says = language == Language::English ? QStringLiteral("Cannot read this package: Cannot open file ")
                                                       : QStringLiteral("无法读取此包：无法打开文件 ");
    QVERIFY2(facts.startsWith(says), qPrintable(facts));
    window.ConvertClicked();
    QVERIFY(Settle(window));
    // Counted after both steps, so it also proves that the failed browse spoke only through the
    // facts label and raised no box.
    QCOMPARE(user.messages.size(), std::size_t{1});
    QCOMPARE(user.messages[0].caption,
             language == Language::English ? QStringLiteral("Hint") : QStringLiteral("HInt"));
    // Only the first line is compared: "Conversion failed.\nmore" gives "Conversion failed.".
    QCOMPARE(user.messages[0].text.section(QLatin1Char('\n'), 0, 0),
             language == Language::English ? QStringLiteral("Conversion failed.") : QStringLiteral("转换失败。"));
  }
}

void LanguageTest::resultsViewInEnglish() {
  form::BatchResults results;
  results.caption = "HInt";
  results.headline = "2 packages: 2 done";
  results.folder = fs::path("/tmp");
  results.rows = {{"a.001", "Done", "4 files"}, {"b.001", "Done", "4 files"}};
  results.language = Language::English;
  qt::BatchResultsDialog dialog(results, nullptr, nullptr, nullptr);
  // The caption is shown exactly as given, even in the English dialog; the language field decides
  // the headers and buttons checked below.
  QCOMPARE(dialog.windowTitle(), QStringLiteral("HInt"));
  QCOMPARE(dialog.table->horizontalHeaderItem(0)->text(), QStringLiteral("Package"));
  QCOMPARE(dialog.table->horizontalHeaderItem(1)->text(), QStringLiteral("Result"));
  QCOMPARE(dialog.table->horizontalHeaderItem(2)->text(), QStringLiteral("Files written or reason"));
  QCOMPARE(dialog.openFolderButton->text(), QStringLiteral("Open folder"));
  QCOMPARE(dialog.copyButton->text(), QStringLiteral("Copy list"));
  QCOMPARE(dialog.saveButton->text(), QStringLiteral("Save as text…"));
  QCOMPARE(dialog.closeButton->text(), QStringLiteral("Close"));

  // The same results object is reused with only its language changed, so the checks on the English
  // dialog have to stay above this line.
  results.language = Language::Chinese;
  qt::BatchResultsDialog chinese(results, nullptr, nullptr, nullptr);
  QCOMPARE(chinese.table->horizontalHeaderItem(2)->text(), QStringLiteral("写出的文件或原因"));
  QCOMPARE(chinese.closeButton->text(), QStringLiteral("关闭"));
}

void LanguageTest::messageBoxButtonInEnglish() {
  for (const Language language : {Language::Chinese, Language::English}) {
    // The caption and text are the same in both rounds; only the language changes, so the button's
    // label can come from nothing else.
    const form::Message message{
        .caption = "HInt", .text = "转换完成", .folder = fs::path("/tmp"), .language = language};
    const std::unique_ptr<QMessageBox> box = qt::MakeMessageBox(nullptr, message);
    QAbstractButton* open = qt::OpenFolderButton(*box);
    QVERIFY(open != nullptr);
    QCOMPARE(open->text(),
             language == Language::English ? QStringLiteral("Open folder") : QStringLiteral("打开文件夹"));
  }
}

void LanguageTest::pathBoxesDisabledWhileBusy() {
  // Both flags are atomic because the conversion runs off the window's thread, and they are
  // declared before the window because the engine's lambda refers to them. The window's cancel
  // request is the loop's other way out if the test stops before setting release.
  std::atomic<bool> release{false};
  std::atomic<bool> started{false};
  form::FormEngine engine = form::DefaultFormEngine();
  engine.convert = [&](const fs::path&, const fs::path&, const ConvertOptions&, const EngineOptions& options) {
    started = true;
    while (!release && !options.cancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Report{};
  };
  // Neither a.001 nor b.001 exists, so listing a package is replaced too and gives an empty report
  // instead of a read failure.
  engine.list = [](const fs::path&, const ConvertOptions&, const EngineOptions&) { return Report{}; };
  FakeUser user;
  MainWindow form(user.Services(), std::move(engine));
  form.show();
  form.OpenArguments({QStringLiteral("a.001"), QStringLiteral("b.001"), QStringLiteral("--convert")});
  // The conversion starts some time after OpenArguments returns, so the busy state is checked only
  // once the engine has really been entered.
  QVERIFY(RunUntil([&] { return started.load(); }));
  QVERIFY(form.State().busy);
  // Like the Win32 window: every control but cancel waits for the work.
  QVERIFY(!form.pathBox->isEnabled());
  QVERIFY(!form.outputBox->isEnabled());
  QVERIFY(!form.browseButton->isEnabled());
  QVERIFY(form.cancelButton->isEnabled());
  release = true;
  QVERIFY(Settle(form));
  QVERIFY(form.pathBox->isEnabled());
  QVERIFY(form.outputBox->isEnabled());
}

namespace {

// The starting values are what a run that never finished reports: -1 and two empty texts.
struct Run {
  int exitCode = -1;
  QString out;
  QString err;
};

// Runs the built window program with `arguments`, in the C locale unless
// `locale` is given; no display is needed for what these tests ask.
Run RunGui(const QStringList& arguments, const QString& locale = QString()) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // LC_ALL and LC_MESSAGES outrank LANG, so all three are cleared before LANG is set; otherwise
  // the machine's own locale could win.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) environment.remove(QString::fromLatin1(name));
  if (!locale.isEmpty()) environment.insert(QStringLiteral("LANG"), locale);
  // A home of its own: no setting of the user's speaks over the locale.
  static QTemporaryDir home;
  environment.insert(QStringLiteral("HOME"), home.path());
  // Set besides HOME because Qt looks for settings under XDG_CONFIG_HOME first when it exists.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  process.start(qEnvironmentVariable("CHANGETOCON_GUI"), arguments);
  Run run;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = QString::fromUtf8(process.readAllStandardOutput());
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

}  // namespace

void LanguageTest::helpPrintsUsage() {
  // Without the variable there is no program to start and each run would merely report -1, so the
  // test names the real reason at once.
  QVERIFY2(!qEnvironmentVariableIsEmpty("CHANGETOCON_GUI"), "CHANGETOCON_GUI names the built changetocon-gui");
  const Run english = RunGui({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--help")});
  QCOMPARE(english.exitCode, 0);
  // Help that was asked for goes to standard output alone, unlike the usage after a mistake, which
  // unknownOptionIsRefused expects on standard error.
  QCOMPARE(english.err, QString());
  QVERIFY2(english.out.startsWith(QStringLiteral("Usage: changetocon-gui ")), qPrintable(english.out));
  for (const char* option : {"--convert", "--lang zh|en", "--help", "  -- "}) {
    QVERIFY2(english.out.contains(QString::fromLatin1(option)), option);
  }
  // The locale decides when nothing else does: Chinese for a Chinese one, and with no language known.
  for (const QString& locale : {QStringLiteral("zh_CN.UTF-8"), QString()}) {
    const Run chinese = RunGui({QStringLiteral("--help")}, locale);
    QCOMPARE(chinese.exitCode, 0);
    QVERIFY2(chinese.out.startsWith(QStringLiteral("用法：changetocon-gui ")), qPrintable(chinese.out));
  }
  // Both usages fit an 80-column terminal; a Chinese character takes two columns.
  const Run chinese = RunGui({QStringLiteral("--lang"), QStringLiteral("zh"), QStringLiteral("--help")});
  // The outputs are joined before splitting, which keeps their lines apart only while the English
  // usage ends with a newline.
  for (const QString& line : (english.out + chinese.out).split(QLatin1Char('\n'))) {
    int columns = 0;
    // Characters from U+1100 up count as two columns, except the ellipsis U+2026, which lies above
    // that bound but counts as one. "用法：ab" is 3 × 2 + 2 = 8 columns.
    for (const QChar c : line) columns += c.unicode() >= 0x1100 && c != QChar(0x2026) ? 2 : 1;
    QVERIFY2(columns <= 80, qPrintable(line));
  }
  const Run fromLocale = RunGui({QStringLiteral("--help")}, QStringLiteral("en_US.UTF-8"));
  QVERIFY2(fromLocale.out.startsWith(QStringLiteral("Usage: ")), qPrintable(fromLocale.out));
  // "--lang" wins over the locale.
  const Run overLocale = RunGui({QStringLiteral("--help"), QStringLiteral("--lang=zh")}, QStringLiteral("en_US.UTF-8"));
  QVERIFY2(overLocale.out.startsWith(QStringLiteral("用法：")), qPrintable(overLocale.out));
}

void LanguageTest::unknownOptionIsRefused_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QString>("says");
  // A valid --lang=en comes first, so the complaint about the other argument is in English.
  QTest::newRow("unknown option") << QStringList{QStringLiteral("--lang=en"), QStringLiteral("--verbose")}
                                  << "changetocon-gui: unknown option --verbose\n";
  QTest::newRow("dash file name") << QStringList{QStringLiteral("--lang=en"), QStringLiteral("-x.001")}
                                  << "changetocon-gui: unknown option -x.001\n";
  // With no valid language given and RunGui's C locale, the program falls back to Chinese, so this
  // message and the next are expected in Chinese.
  QTest::newRow("unknown language") << QStringList{QStringLiteral("--lang"), QStringLiteral("fr")}
                                    << "changetocon-gui: --lang 的值 fr 无效：应为 zh 或 en\n";
  QTest::newRow("language missing") << QStringList{QStringLiteral("a.001"), QStringLiteral("--lang")}
                                    << "changetocon-gui: --lang 需要一个值：zh 或 en\n";
}

void LanguageTest::unknownOptionIsRefused() {
  QFETCH(QStringList, arguments);
  QFETCH(QString, says);
  const Run run = RunGui(arguments);
  QCOMPARE(run.exitCode, 64);
  QCOMPARE(run.out, QString());
  // Each expected text but the usage ends in a newline, so the first line must match in full, with
  // nothing added to it.
  QVERIFY2(run.err.startsWith(says), qPrintable(run.err));
  // The usage follows the mistake.
  QVERIFY2(run.err.contains(QStringLiteral("--lang zh|en")), qPrintable(run.err));
}

void LanguageTest::doubleDashOpensPackageNamedLikeAnOption() {
  TempDir dir;
  const fs::path package = dir / "-x.001";
  WriteFile(package, ParameterPackage());
  FakeUser user;
  MainWindow form(user.Services());
  form.show();
  form.OpenArguments({QStringLiteral("--"), ToQString(package)});
  QVERIFY(Settle(form));
  // The whole list is compared, so the "--" itself must not turn up as a package.
  QCOMPARE(form.State().packages, std::vector<fs::path>{package});
  // A full path never looks like an option; the bare name, without "--", is one, and opens nothing.
  MainWindow other(user.Services());
  other.OpenArguments({ToQString(package)});
  QVERIFY(Settle(other));
  QCOMPARE(other.State().packages, std::vector<fs::path>{package});
  MainWindow refused(user.Services());
  refused.OpenArguments({QStringLiteral("-x.001")});
  QVERIFY(Settle(refused));
  QVERIFY(refused.State().packages.empty());
}

// Makes the main function that creates the application and runs the slots. The moc file is
// included after it because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(LanguageTest)
#include "language_test.moc"
