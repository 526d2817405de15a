// Renders the main window into a PNG for the documentation, with no
// display needed:
//   changetocon-gui-screenshot docs/window.png               the window as it opens
//   changetocon-gui-screenshot --package P.001 OUT.png       with a package chosen and its facts shown
//   changetocon-gui-screenshot --busy docs/window-busy.png   a batch half-way, bar and cancel shown
//   changetocon-gui-screenshot --batch docs/window-batch.png the results at the end of a batch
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
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTextStream>
#include <QTranslator>
#include <atomic>
#include <thread>

#include "BatchResultsDialog.h"
#include "MainWindow.h"
#include "QtTranslation.h"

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

// Packages of a made-up week of work.
const QStringList kPackages = {QStringLiteral("/花型/周一/A101.001"), QStringLiteral("/花型/周一/A102.001"),
                               QStringLiteral("/花型/周一/B207.001"), QStringLiteral("/花型/周一/B208.001"),
                               QStringLiteral("/花型/周一/C310.001")};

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

// The batch's engine: the third package is damaged, the fourth has warnings;
// the second removed a file of its earlier conversion, the last settled a set
// that a killed run left.
Report Answer(const std::filesystem::path& package) {
  const std::string name = PathToUtf8(package.filename());
  if (name == "A102.001") {
    Report report = Done(package, false);
    report.removed.push_back(package.parent_path() / "A102.spd");
    return report;
  }
  if (name == "C310.001") {
    Report report = Done(package, false);
    report.recovered.push_back({.folder = PathToUtf8(package.parent_path()), .kind = RecoveryKind::Completed, .files = 8});
    return report;
  }
  if (name == "B207.001") {
    Report failed;
    failed.code = ResultCode::Failed;
    failed.errors.push_back(Problem{.kind = ErrorKind::TruncatedGzip, .file = PathToUtf8(package)});
    return failed;
  }
  return Done(package, name == "B208.001");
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

int Busy(const QString& file) {
  std::atomic<bool> release{false};
  form::FormEngine engine = form::DefaultFormEngine();
  engine.convert = [&release](const std::filesystem::path& package, const std::filesystem::path&,
                              const ConvertOptions&, const EngineOptions& options) {
    if (PathToUtf8(package.filename()) == "B207.001") {
      options.readProgress(40, 100);
      while (!release && !options.cancelRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Done(package, false);
  };
  gui::MainWindow form(gui::FormServices{}, std::move(engine), language);
  Show(form);
  form.OpenArguments(kPackages + QStringList{QStringLiteral("--convert")});
  while (!form.progressBar->isVisible() || form.progressBar->value() < 40) QApplication::processEvents();
  const bool saved = Save(WithTitleBar(form.grab().toImage(), form.windowTitle()), file);
  release = true;
  return saved ? 0 : 1;
}

// With `packages`, the real engine converts them; else the stand-in answers.
int Batch(const QString& file, const QStringList& packages) {
  form::FormEngine engine = form::DefaultFormEngine();
  if (packages.isEmpty()) {
    engine.convert = [](const std::filesystem::path& package, const std::filesystem::path&, const ConvertOptions&,
                        const EngineOptions&) { return Answer(package); };
  }
  bool saved = false;
  gui::FormServices services;
  services.showBatchResults = [&](QWidget* owner, const form::BatchResults& results) {
    gui::BatchResultsDialog dialog(results, owner, nullptr, nullptr);
    dialog.show();
    QApplication::processEvents();
    saved = Save(WithTitleBar(dialog.grab().toImage(), dialog.windowTitle()), file);
    return false;
  };
  gui::MainWindow form(services, std::move(engine), language);
  Show(form);
  form.OpenArguments((packages.isEmpty() ? kPackages : packages) + QStringList{QStringLiteral("--convert")});
  while (form.Working()) QApplication::processEvents();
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
  gui::UseWindowLanguage(qtTexts, language);
  if (arguments.size() == 3 && arguments[1] == QLatin1String("--busy")) return Busy(arguments[2]);
  if (arguments.size() >= 3 && arguments[1] == QLatin1String("--batch")) return Batch(arguments[2], arguments.mid(3));
  const bool withPackage = arguments.size() == 4 && arguments[1] == QLatin1String("--package");
  if (arguments.size() != 2 && !withPackage) {
    QTextStream(stderr)
        << "usage: changetocon-gui-screenshot [--lang zh|en] [--maximized] [--busy | --batch | --package PACKAGE] OUTPUT.png\n"
           "       changetocon-gui-screenshot [--lang zh|en] [--maximized] --batch OUTPUT.png PACKAGE_OR_FOLDER...\n";
    return 2;
  }
  // No dialog or message box can come up: nothing is clicked.
  gui::MainWindow form(gui::FormServices{}, changetocon::form::DefaultFormEngine(), language);
  Show(form);
  if (withPackage) form.OpenArguments({arguments[2]});
  while (form.Working()) QApplication::processEvents();
  QApplication::processEvents();
  return Save(WithTitleBar(form.grab().toImage(), form.windowTitle()), arguments.back()) ? 0 : 1;
}
