// Renders the main window into a PNG for the documentation, with no
// display needed:
//   changetocon-gui-screenshot docs/window.png               the window as it opens
//   changetocon-gui-screenshot --package P.001 OUT.png       with a package chosen and its facts shown
//   changetocon-gui-screenshot --busy docs/window-busy.png   a batch of 300 half-way, bar and cancel shown
//                                                            (maximized: its list so far, a failure chosen)
//   changetocon-gui-screenshot --batch docs/window-batch.png the results at the end of that batch
//   changetocon-gui-screenshot --ended OUT.png               the window once that batch ended, its box closed
//   changetocon-gui-screenshot --batch OUT.png FOLDER...      the results of really converting FOLDER
//   changetocon-gui-screenshot --maximized ...                any of them filling the screen
//   changetocon-gui-screenshot --lang en docs/window-qt-en.png  any of them with the window in English
// The busy and batch views run a stand-in engine: nothing is read or written.
// Offscreen rendering has no window frame, so a plain title bar carrying
// the window's caption is drawn above the client area.
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTextStream>
#include <QTranslator>
#include <atomic>
#include <thread>

#include "app/qt/BatchResultsDialog.h"
#include "app/qt/MainWindow.h"
#include "app/qt/QtTranslation.h"

using namespace changetocon;

namespace {

constexpr int kTitleHeight = 28;

QImage WithTitleBar(const QImage& client, const QString& caption) {
  QImage image(client.width(), client.height() + kTitleHeight, QImage::Format_RGB32);
  image.setDevicePixelRatio(client.devicePixelRatio());
  QPainter painter(&image);
  painter.fillRect(0, 0, client.width(), kTitleHeight, QColor(0xdd, 0xe4, 0xee));
  QFont font = QApplication::font();
  font.setPixelSize(13);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(10, 0, client.width() - 20, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, caption);
  painter.drawImage(0, kTitleHeight, client);
  return image;
}

// Packages of a made-up month of work: 300, six machines' worth.
QStringList MakePackages() {
  QStringList packages;
  const QString machines = QStringLiteral("ABCDEF");
  for (int i = 0; i < 300; ++i) {
    packages << QStringLiteral("/花型/一月/%1%2.001").arg(machines[i / 50]).arg(101 + i % 50);
  }
  return packages;
}
const QStringList kPackages = MakePackages();

// Where the stand-in batch fails: early, in the middle and the last but one.
int IndexOf(const std::filesystem::path& package) {
  return static_cast<int>(kPackages.indexOf(QString::fromStdString(PathToUtf8(package))));
}

// With `warnings`, a damaged yarn member: its block lies outside it for
// many rows, and a second settings member is ignored.
Report Done(const std::filesystem::path& package, bool warnings) {
  Report report;
  const std::filesystem::path folder = package.parent_path();
  const std::string base = OutputBaseName(package.filename());
  for (const char* extension : {".con", ".dat", ".yar", ".set", ".prm", ".ppp", ".stp", ".spd"}) {
    report.written.push_back(folder / PathFromUtf8(base + extension));
  }
  if (warnings) {
    for (std::uint32_t row = 12; row <= 240; row += 2) {
      report.warnings.push_back(Warning{.kind = WarningKind::YarnBlockOutside, .member = base + ".YAR", .row = row});
    }
    report.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .member = base + "-2.SET"});
  }
  return report;
}

// The batch's engine: three packages are damaged, every 23rd has warnings;
// one removed a file of its earlier conversion, one settled a set that a
// killed run left.
Report Answer(const std::filesystem::path& package) {
  const int index = IndexOf(package);
  if (index == 61) {
    Report report = Done(package, false);
    report.removed.push_back(package.parent_path() / PathFromUtf8(OutputBaseName(package.filename()) + ".spd"));
    return report;
  }
  if (index == 200) {
    Report report = Done(package, false);
    report.recovered.push_back({.folder = PathToUtf8(package.parent_path()), .kind = RecoveryKind::Completed, .files = 8});
    return report;
  }
  if (index == 37 || index == 154 || index == 298) {
    Report failed;
    failed.code = ResultCode::Failed;
    failed.errors.push_back(Problem{.kind = index == 154 ? ErrorKind::NotGzip : ErrorKind::TruncatedGzip,
                                    .file = PathToUtf8(package)});
    return failed;
  }
  return Done(package, index % 23 == 5);
}

bool Save(const QImage& image, const QString& file) {
  if (image.save(file)) return true;
  QTextStream(stderr) << "changetocon-gui-screenshot: " << file << ": cannot write the image\n";
  return false;
}

// The window's language: Chinese unless "--lang en" came first.
form::Language language = form::Language::Chinese;
// "--maximized": the window fills the screen (no window manager is there to do it).
bool maximized = false;

void Show(QWidget& window) {
  if (maximized) window.setGeometry(window.screen()->availableGeometry());
  window.show();
}

// Waits until the batch's list shows `rows` (or the work ended), choosing
// its first row so that its whole text shows under the list.
void ShowList(qt::MainWindow& form, std::size_t rows) {
  while (form.State().batchRows < rows && form.Working()) QApplication::processEvents();
  QApplication::processEvents();
  if (form.workPane->topLevelItemCount() > 0) form.workPane->setCurrentItem(form.workPane->topLevelItem(0));
  QApplication::processEvents();
}

int Busy(const QString& file) {
  constexpr int kHeldAt = 180;
  std::atomic<bool> release{false};
  form::FormEngine engine = form::DefaultFormEngine();
  engine.convert = [&release](const std::filesystem::path& package, const std::filesystem::path&,
                              const ConvertOptions&, const EngineOptions& options) {
    if (IndexOf(package) == kHeldAt) {
      while (!release && !options.cancelRequested()) {
        options.readProgress(40, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Answer(package);
  };
  qt::MainWindow form(qt::FormServices{}, std::move(engine), language);
  Show(form);
  form.OpenArguments(kPackages + QStringList{QStringLiteral("--convert")});
  while (!form.progressBar->isVisible() || form.State().progressText.rfind(std::to_string(kHeldAt + 1) + "/", 0) != 0) {
    QApplication::processEvents();
  }
  ShowList(form, kHeldAt);
  const bool saved = Save(WithTitleBar(form.grab().toImage(), form.windowTitle()), file);
  release = true;
  return saved ? 0 : 1;
}

// With `packages`, the real engine converts them; else the stand-in answers.
// `windowFile`: the window once the batch ended, instead of its results.
int Batch(const QString& file, const QStringList& packages, bool window = false) {
  form::FormEngine engine = form::DefaultFormEngine();
  if (packages.isEmpty()) {
    engine.convert = [](const std::filesystem::path& package, const std::filesystem::path&, const ConvertOptions&,
                        const EngineOptions&) { return Answer(package); };
  }
  bool saved = false;
  qt::FormServices services;
  services.showBatchResults = [&](QWidget* owner, const form::BatchResults& results) {
    if (window) return false;
    qt::BatchResultsDialog dialog(results, owner, nullptr, nullptr);
    dialog.show();
    QApplication::processEvents();
    saved = Save(WithTitleBar(dialog.grab().toImage(), dialog.windowTitle()), file);
    return false;
  };
  qt::MainWindow form(services, std::move(engine), language);
  Show(form);
  form.OpenArguments((packages.isEmpty() ? kPackages : packages) + QStringList{QStringLiteral("--convert")});
  while (form.Working()) QApplication::processEvents();
  if (window) {
    ShowList(form, 0);
    saved = Save(WithTitleBar(form.grab().toImage(), form.windowTitle()), file);
  }
  return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QStringList arguments = QApplication::arguments();
  if (arguments.size() >= 3 && arguments[1] == QLatin1String("--lang")) {
    const std::optional<form::Language> chosen = form::LanguageFromCode(arguments[2].toStdString());
    if (!chosen) {
      QTextStream(stderr) << "changetocon-gui-screenshot: --lang takes zh or en\n";
      return 2;
    }
    language = *chosen;
    arguments.remove(1, 2);
  }
  if (arguments.size() >= 2 && arguments[1] == QLatin1String("--maximized")) {
    maximized = true;
    arguments.removeAt(1);
  }
  QTranslator qtTexts;
  qt::UseWindowLanguage(qtTexts, language);
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--busy")) return Busy(arguments[2]);
  if (arguments.size() >= 3 && arguments[1] == QLatin1String("--batch")) return Batch(arguments[2], arguments.mid(3));
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--ended")) return Batch(arguments[2], {}, true);
  const bool withPackage = arguments.size() == 4 && arguments[1] == QLatin1String("--package");
  if (arguments.size() != 2 && !withPackage) {
    QTextStream(stderr)
        << "usage: changetocon-gui-screenshot [--lang zh|en] [--maximized] [--busy | --batch | --ended | --package PACKAGE] OUTPUT.png\n"
           "       changetocon-gui-screenshot [--lang zh|en] [--maximized] --batch OUTPUT.png PACKAGE_OR_FOLDER...\n";
    return 2;
  }
  // No dialog or message box can come up: nothing is clicked.
  qt::MainWindow form(qt::FormServices{}, changetocon::form::DefaultFormEngine(), language);
  Show(form);
  if (withPackage) form.OpenArguments({arguments[2]});
  while (form.Working()) QApplication::processEvents();
  QApplication::processEvents();
  return Save(WithTitleBar(form.grab().toImage(), form.windowTitle()), arguments.back()) ? 0 : 1;
}
