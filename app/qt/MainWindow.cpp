#include "MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QIcon>
#include <QProgressBar>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QHeaderView>
#include <QTreeWidget>
#include <QUrl>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

#include "CatalogText.h"
#include "NativePath.h"
#include "SettingsMenu.h"
#include "app/form/ElideLine.h"
#include "app/form/FormLayout.h"
#include "app/form/ImageLimits.h"
#include "app/form/WindowCaption.h"
#include "WindowCaption.h"

namespace changetocon::qt {

namespace {

using form::FormPart;
using form::kClientHeight;
using form::kClientWidth;

// `text` as it fits `room` pixels, the names in it whole (ElideLine.h).
QString ElidedToFit(const QFontMetrics& metrics, int room, const QString& text, const std::vector<std::string>& names) {
  return QString::fromStdString(form::ElideLine(text.toStdString(), names, [&metrics, room](std::string_view shown) {
    return metrics.horizontalAdvance(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()))) <= room;
  }));
}

// The form's font is Tahoma in pixel heights; where Tahoma is missing the
// platform's sans-serif stands in, and Qt's font fallback supplies the
// Chinese glyphs that neither of them has.
QFont FormFont(int pixelSize, bool bold = false) {
  QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                   ? QFont(QStringLiteral("Tahoma"))
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QRect RectOf(FormPart part, const QSize& client, bool batchList = false) {
  const form::FormRect rect = form::PlaceOf(part, client.width(), client.height(), batchList);
  return QRect(rect.left, rect.top, rect.width, rect.height);
}

template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The local files among dropped items: only they can be packages or folders of them.
std::vector<std::filesystem::path> DroppedFiles(const QMimeData* mime) {
  std::vector<std::filesystem::path> files;
  if (mime == nullptr || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files.push_back(NativePath(QDir::toNativeSeparators(url.toLocalFile())));
  }
  return files;
}

bool OffersPackages(const QMimeData* mime) { return !form::FormModel::DroppedPackages(DroppedFiles(mime)).empty(); }

}  // namespace

MainWindow::MainWindow(FormServices services, form::FormEngine engine, form::Language language, QWidget* parent)
    : QWidget(parent),
      openDialog(this, services.askOpenFileNames, language),
      services_(std::move(services)),
      language_(language) {
  BuildComponents();
  caption_ = qt::WindowCaption(language_);
  setWindowTitle(caption_);
  setWindowIcon(QIcon(QStringLiteral(":/changetocon/changetocon.png")));
  setFont(FormFont(11));
  pathLabel->setFont(FormFont(12));
  setAcceptDrops(true);
  // The form's size is also the least that shows every control whole.
  setMinimumSize(kClientWidth, kClientHeight);
  resize(kClientWidth, kClientHeight);
  PlaceComponents();
  model_.emplace(static_cast<form::FormView&>(*this), std::move(engine), language_);
  if (services_.loadLastFolder) {
    savedFolder_ = NativePath(services_.loadLastFolder());
    model_->RestoreLastFolder(savedFolder_);
  }
  if (services_.loadOutputFolder) {
    savedOutputFolder_ = NativePath(services_.loadOutputFolder());
    model_->RestoreOutputFolder(savedOutputFolder_);
  }
  if (services_.loadImageLimit) {
    if (const std::optional<std::uint64_t> limit = form::ImageLimitFromSetting(services_.loadImageLimit().toStdString())) {
      savedImageLimit_ = *limit;
      model_->SetImageLimit(*limit);
    }
  }
}

MainWindow::~MainWindow() {
  // The worker ends before the components it reports to go away.
  model_->Close();
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

void MainWindow::BuildComponents() {
  // Created in tab order, so that Qt's focus chain is the form's: the
  // command first, then the path, browse and the options.
  panel = Named(new QFrame(this), "panel");
  panel->setFrameShape(QFrame::NoFrame);
  const auto text = [this](form::TextId id) { return CatalogText(language_, id); };

  convertButton = Named(new QPushButton(text(form::TextId::Convert), panel), "convertButton");
  cancelButton = Named(new QPushButton(text(form::TextId::Cancel), panel), "cancelButton");
  pathBox = Named(new QLineEdit(panel), "pathBox");
  browseButton = Named(new QPushButton(text(form::TextId::Browse), panel), "browseButton");
  tablesGroup = Named(new QGroupBox(text(form::TextId::TablesGroup), panel), "tablesGroup");
  stitchBox = Named(new QCheckBox(text(form::TextId::StitchTable), tablesGroup), "stitchBox");
  speedBox = Named(new QCheckBox(text(form::TextId::SpeedTable), tablesGroup), "speedBox");
  pathLabel = Named(new QLabel(text(form::TextId::PathLabel), panel), "pathLabel");
  factsLabel = Named(new QLabel(panel), "factsLabel");
  planLabel = Named(new QLabel(panel), "planLabel");
  workPane = Named(new QTreeWidget(panel), "workPane");
  paneFilter = Named(new QCheckBox(text(form::TextId::FailuresOnly), panel), "paneFilter");
  paneDetails = Named(new QPlainTextEdit(panel), "paneDetails");
  progressBar = Named(new QProgressBar(panel), "progressBar");
  outputToggle = Named(new QCheckBox(text(form::TextId::OutputToggle), panel), "outputToggle");
  outputBox = Named(new QLineEdit(panel), "outputBox");
  outputButton = Named(new QPushButton(text(form::TextId::OutputChoose), panel), "outputButton");
  statusLabel = Named(new QLabel(panel), "statusLabel");

  cancelButton->hide();
  progressBar->hide();
  progressBar->setRange(0, 100);
  factsLabel->setWordWrap(true);
  factsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  factsLabel->setTextFormat(Qt::PlainText);
  statusLabel->setTextFormat(Qt::PlainText);
  planLabel->setTextFormat(Qt::PlainText);
  // A list to read, not to edit: whole rows, no tree, columns fitted to their text.
  workPane->setRootIsDecorated(false);
  workPane->setSelectionMode(QAbstractItemView::NoSelection);
  workPane->setFocusPolicy(Qt::NoFocus);
  workPane->setUniformRowHeights(true);
  workPane->header()->setStretchLastSection(true);
  workPane->header()->setSectionsMovable(false);
  paneFilter->hide();
  paneDetails->hide();
  paneDetails->setReadOnly(true);
  paneDetails->setPlaceholderText(text(form::TextId::DetailsHint));
  pathBox->setReadOnly(true);
  // A read-only line edit still takes drops and then refuses them; let a
  // package dropped on the path box reach the window instead.
  pathBox->setAcceptDrops(false);
  outputBox->setReadOnly(true);
  outputBox->setAcceptDrops(false);

  QWidget::setTabOrder(convertButton, cancelButton);
  QWidget::setTabOrder(cancelButton, pathBox);
  QWidget::setTabOrder(pathBox, browseButton);
  QWidget::setTabOrder(browseButton, stitchBox);
  QWidget::setTabOrder(stitchBox, speedBox);
  QWidget::setTabOrder(speedBox, outputToggle);
  QWidget::setTabOrder(outputToggle, outputBox);
  QWidget::setTabOrder(outputBox, outputButton);

  connect(browseButton, &QPushButton::clicked, this, &MainWindow::BrowseClicked);
  connect(convertButton, &QPushButton::clicked, this, &MainWindow::ConvertClicked);
  connect(cancelButton, &QPushButton::clicked, this, &MainWindow::CancelClicked);
  connect(stitchBox, &QCheckBox::toggled, this, [this](bool on) { model_->SetConvertStitch(on); });
  connect(speedBox, &QCheckBox::toggled, this, [this](bool on) { model_->SetConvertSpeed(on); });
  // Ticked: the folder chosen before, or the dialog (the box stays clear
  // when none is chosen); cleared: the outputs go beside the packages again.
  connect(outputToggle, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      model_->OutputToChosenFolder();
    } else {
      model_->OutputBesidePackages();
    }
    Show(model_->State());
  });
  connect(outputButton, &QPushButton::clicked, this, [this] { model_->ChooseOutputFolder(); });
  connect(paneFilter, &QCheckBox::toggled, this, [this](bool on) { model_->SetFailuresOnly(on); });
  connect(workPane, &QTreeWidget::currentItemChanged, this, [this] { ShowRowDetails(); });
}

void MainWindow::PlaceComponents() {
  const QSize client = size();
  panel->setGeometry(rect());
  pathLabel->setGeometry(RectOf(FormPart::PathLabel, client));
  convertButton->setGeometry(RectOf(FormPart::Convert, client));
  pathBox->setGeometry(RectOf(FormPart::PathBox, client));
  browseButton->setGeometry(RectOf(FormPart::Browse, client));
  const QRect group = RectOf(FormPart::TablesGroup, client);
  tablesGroup->setGeometry(group);
  // The check boxes are the group box's children: placed relative to it.
  stitchBox->setGeometry(RectOf(FormPart::StitchBox, client).translated(-group.topLeft()));
  speedBox->setGeometry(RectOf(FormPart::SpeedBox, client).translated(-group.topLeft()));
  factsLabel->setGeometry(RectOf(FormPart::Facts, client));
  planLabel->setGeometry(RectOf(FormPart::PlanLine, client));
  const bool batch = shownBatch_ != nullptr;
  const bool paneShown = form::WorkPaneShown(client.width(), client.height());
  workPane->setGeometry(RectOf(FormPart::WorkPane, client, batch));
  workPane->setVisible(paneShown);
  paneFilter->setGeometry(RectOf(FormPart::PaneFilter, client, batch));
  paneDetails->setGeometry(RectOf(FormPart::PaneDetails, client, batch));
  paneFilter->setVisible(paneShown && batch);
  paneDetails->setVisible(paneShown && batch);
  progressBar->setGeometry(RectOf(FormPart::Progress, client));
  cancelButton->setGeometry(RectOf(FormPart::Cancel, client));
  outputToggle->setGeometry(RectOf(FormPart::OutputToggle, client));
  outputBox->setGeometry(RectOf(FormPart::OutputBox, client));
  outputButton->setGeometry(RectOf(FormPart::OutputChoose, client));
  statusLabel->setGeometry(RectOf(FormPart::StatusLine, client));
  ShowStatusLine();
  ShowPlanLine();
  ShowPathBoxes();
}

void MainWindow::ShowPathBoxes() {
  for (auto [box, text, names] : {std::tuple{pathBox, &pathText_, &pathNames_},
                                  std::tuple{outputBox, &outputText_, &outputNames_}}) {
    // The text's room: the box less its frame and margins.
    const int room = box->contentsRect().width() - box->textMargins().left() - box->textMargins().right() - 8;
    const QString shown = ElidedToFit(box->fontMetrics(), room, *text, *names);
    if (box->text() != shown) box->setText(shown);
    box->setToolTip(shown == *text ? QString() : *text);
  }
}

void MainWindow::ShowStatusLine() {
  statusLabel->setText(ElidedToFit(statusLabel->fontMetrics(), statusLabel->width(), statusLine_, statusNames_));
  statusLabel->setToolTip(statusLine_);
}

void MainWindow::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame is known once the window exists; centre the whole window, frame and all.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void MainWindow::Show(const form::FormState& state) {
  pathText_ = state.selectionText.empty() ? PathText(state.Path()) : QString::fromStdString(state.selectionText);
  pathNames_.clear();
  if (state.selectionText.empty()) {
    pathNames_.push_back(pathText_.toStdString());
  } else {
    for (const std::filesystem::path& package : state.packages) pathNames_.push_back(PathToUtf8(package.filename()));
  }
  outputText_ = QString::fromStdString(state.outputText);
  outputNames_ = {state.outputText};
  ShowPathBoxes();
  outputToggle->setChecked(!state.outputFolder.empty());
  {
    // The boxes already hold what the user ticked; only the model's own changes are new.
    const QSignalBlocker stitchBlocker(stitchBox);
    const QSignalBlocker speedBlocker(speedBox);
    stitchBox->setChecked(state.convertStitch);
    speedBox->setChecked(state.convertSpeed);
  }
  // While a command runs only cancel is offered; the rest waits for it,
  // the path boxes too (as in the Win32 window).
  for (QWidget* command : std::initializer_list<QWidget*>{convertButton, pathBox, browseButton, tablesGroup,
                                                          outputToggle, outputBox, outputButton}) {
    command->setEnabled(!state.busy);
  }
  cancelButton->setVisible(state.busy);
  cancelButton->setEnabled(state.busy && !state.cancelling);
  progressBar->setVisible(state.busy && state.progressVisible);
  progressBar->setValue(state.progressPercent);
  progressBar->setFormat(state.progressText.empty() ? QStringLiteral("%p%")
                                                    : QString::fromStdString(state.progressText) + QStringLiteral("  %p%"));
  factsLabel->setText(QString::fromStdString(state.facts));
  ShowPlan(state);
  statusLine_ = QString::fromStdString(state.statusLine);
  statusNames_ = state.statusNames;
  ShowStatusLine();
  if (state.lastFolder != savedFolder_) {
    savedFolder_ = state.lastFolder;
    if (services_.saveLastFolder) services_.saveLastFolder(PathText(savedFolder_));
  }
  if (state.outputFolder != savedOutputFolder_) {
    savedOutputFolder_ = state.outputFolder;
    if (services_.saveOutputFolder) services_.saveOutputFolder(PathText(savedOutputFolder_));
  }
  if (state.imageLimit != savedImageLimit_) {
    savedImageLimit_ = state.imageLimit;
    if (services_.saveImageLimit) services_.saveImageLimit(QString::fromStdString(form::ImageLimitSetting(savedImageLimit_)));
  }
  // The taskbar has no bar of its own here: the caption carries the percentage.
  setWindowTitle(QString::fromStdString(form::CaptionWithProgress(caption_.toStdString(), state, language_)));
  if (state.busy != busyCursor_) {
    busyCursor_ = state.busy;
    if (busyCursor_) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  }
}

void MainWindow::ShowPlan(const form::FormState& state) {
  const QString planText = QString::fromStdString(state.planText);
  planLine_ = QString::fromStdString(state.batch ? state.batchLine : state.planLine);
  ShowPlanLine();
  // Folded, the tooltips hold the whole plan; the facts' too, whose third line the fold may hide.
  planLabel->setToolTip(state.batch ? QString::fromStdString(state.batchTip) : planText);
  factsLabel->setToolTip(planText.isEmpty() ? QString::fromStdString(state.facts)
                                            : QString::fromStdString(state.facts) + QStringLiteral("\n\n") + planText);
  const bool failures = state.batch && state.batch->CountOf(form::RowKind::Failed) > 0;
  planLabel->setStyleSheet((state.batch ? failures : state.planBlocked) ? QStringLiteral("color: #b00000;") : QString());
  if (state.batch || shownBatch_) {
    ShowBatchList(state);
    return;
  }
  if (shownPane_ == state.workPane) return;
  shownPane_ = state.workPane;
  workPane->clear();
  QStringList columns;
  for (const std::string& column : state.workPane.columns) columns << QString::fromStdString(column);
  workPane->setColumnCount(static_cast<int>(columns.size()));
  workPane->setHeaderLabels(columns);
  QList<QTreeWidgetItem*> items;
  for (std::size_t row = 0; row < state.workPane.rows.size(); ++row) {
    QStringList cells;
    for (const std::string& cell : state.workPane.rows[row]) cells << QString::fromStdString(cell);
    auto* item = new QTreeWidgetItem(cells);
    if (row < state.workPane.marked.size() && state.workPane.marked[row]) {
      for (int column = 0; column < item->columnCount(); ++column) item->setForeground(column, QColor(0xb0, 0, 0));
    }
    items << item;
  }
  workPane->addTopLevelItems(items);
  // Fitted to their text with room between them; the last, the note, takes the rest.
  for (int column = 0; column + 1 < workPane->columnCount(); ++column) {
    workPane->resizeColumnToContents(column);
    workPane->setColumnWidth(column, workPane->columnWidth(column) + workPane->fontMetrics().averageCharWidth() * 3);
  }
}

void MainWindow::ShowPlanLine() {
  planLabel->setText(ElidedToFit(planLabel->fontMetrics(), planLabel->width(), planLine_, {}));
}

namespace {

// Failures in red, warnings in a dark amber that reads on white.
QColor RowColour(form::RowKind kind) {
  switch (kind) {
    case form::RowKind::Failed: return QColor(0xb0, 0, 0);
    case form::RowKind::Warned: return QColor(0x8a, 0x5a, 0);
    default: return QColor();
  }
}

QTreeWidgetItem* BatchItem(const form::BatchList& list, std::size_t index) {
  const form::BatchListRow& row = list.Rows()[index];
  auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(row.row.package), QString::fromStdString(row.row.result),
                                               QString::fromStdString(row.row.detail)});
  item->setData(0, Qt::UserRole, static_cast<qulonglong>(index));
  if (const QColor colour = RowColour(row.kind); colour.isValid()) {
    for (int column = 0; column < 3; ++column) item->setForeground(column, colour);
  }
  return item;
}

}  // namespace

void MainWindow::ShowBatchList(const form::FormState& state) {
  const bool refill = state.batch != shownBatch_ || state.failuresOnly != shownFailuresOnly_ ||
                      state.batchRows < shownBatchRows_;
  const bool modeChanged = (state.batch == nullptr) != (shownBatch_ == nullptr);
  {
    const QSignalBlocker blocker(paneFilter);
    paneFilter->setChecked(state.failuresOnly);
  }
  if (!refill && state.batchRows == shownBatchRows_) return;
  if (refill) {
    shownBatch_ = state.batch;
    shownFailuresOnly_ = state.failuresOnly;
    shownBatchRows_ = 0;
    shownPane_ = {};
    workPane->clear();
    paneDetails->clear();
    if (modeChanged) {
      PlaceComponents();
      workPane->setSelectionMode(shownBatch_ ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
      workPane->setFocusPolicy(shownBatch_ ? Qt::StrongFocus : Qt::NoFocus);
    }
    if (!shownBatch_) {
      // The plan's own columns come back with it.
      workPane->setColumnCount(0);
      ShowPlan(state);
      return;
    }
    workPane->setColumnCount(3);
    workPane->setHeaderLabels({CatalogText(language_, form::TextId::ResultsPackageColumn),
                               CatalogText(language_, form::TextId::ResultsResultColumn),
                               CatalogText(language_, form::TextId::ResultsDetailColumn)});
    workPane->setColumnWidth(0, 160);
    workPane->setColumnWidth(1, 80);
    // The rows known so far, at once, in the order shown.
    QList<QTreeWidgetItem*> items;
    for (const std::size_t index : shownBatch_->ShownOrder(shownFailuresOnly_)) {
      if (index < state.batchRows) items << BatchItem(*shownBatch_, index);
    }
    workPane->addTopLevelItems(items);
    shownBatchRows_ = state.batchRows;
    return;
  }
  // Only the new rows, each at its place: the list is never built again for a package.
  for (std::size_t index = shownBatchRows_; index < state.batchRows; ++index) {
    if (!shownBatch_->Shown(index, shownFailuresOnly_)) continue;
    workPane->insertTopLevelItem(static_cast<int>(shownBatch_->PlaceOf(index, shownFailuresOnly_)),
                                 BatchItem(*shownBatch_, index));
  }
  shownBatchRows_ = state.batchRows;
}

void MainWindow::ShowRowDetails() {
  const QTreeWidgetItem* item = workPane->currentItem();
  if (!shownBatch_ || item == nullptr) {
    paneDetails->clear();
    return;
  }
  const std::size_t index = item->data(0, Qt::UserRole).toULongLong();
  if (index < shownBatch_->Size()) paneDetails->setPlainText(QString::fromStdString(shownBatch_->Rows()[index].details));
}

std::vector<std::filesystem::path> MainWindow::AskPackages(const std::filesystem::path& startFolder, bool several) {
  std::vector<std::filesystem::path> chosen;
  if (!openDialog.Execute(PathText(startFolder), several)) return chosen;
  for (const QString& file : openDialog.FileNames()) chosen.push_back(NativePath(file));
  return chosen;
}

bool MainWindow::ShowMessage(const form::Message& message) {
  return services_.showMessage && services_.showMessage(this, message);
}

bool MainWindow::ShowBatchResults(const form::BatchResults& results) {
  return services_.showBatchResults && services_.showBatchResults(this, results);
}

std::optional<std::filesystem::path> MainWindow::AskFolder(const std::filesystem::path& startFolder) {
  if (!services_.askFolder) return std::nullopt;
  const QString chosen = services_.askFolder(this, PathText(startFolder));
  if (chosen.isEmpty()) return std::nullopt;
  return NativePath(chosen);
}

std::optional<form::FolderNotOpened> MainWindow::OpenFolder(const std::filesystem::path& folder) {
  if (!services_.openFolder) return std::nullopt;
  return services_.openFolder(PathText(folder));
}

std::unique_ptr<QMenu> MainWindow::SettingsMenu() {
  return MakeSettingsMenu(this, model_->State().imageLimit, language_,
                          [this](std::uint64_t bytes) { model_->SetImageLimit(bytes); });
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) { SettingsMenu()->exec(event->globalPos()); }

void MainWindow::Post(std::function<void()> task) {
  // Queued to this window: run by its thread's loop, dropped if the window is gone.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void MainWindow::BrowseClicked() { model_->Browse(); }

void MainWindow::ConvertClicked() { model_->Convert(); }

void MainWindow::CancelClicked() { model_->Cancel(); }

void MainWindow::OpenArguments(const QStringList& arguments) {
  std::vector<std::filesystem::path> paths;
  for (const QString& argument : arguments) paths.push_back(NativePath(argument));
  model_->OpenCommandLine(paths);
}

void MainWindow::Open(const std::vector<std::filesystem::path>& packages, bool convertAtOnce) {
  model_->Open(packages, convertAtOnce);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  PlaceComponents();
  QWidget::resizeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    CentreOnScreen();
  }
  QWidget::showEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  // Back at the front: the output folder may have changed meanwhile.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && model_) model_->WindowActivated();
  QWidget::changeEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Work in hand stops; a package stopped half-way writes nothing.
  model_->Close();
  QWidget::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Looked at once per drag: a folder's packages are found by listing it.
  dragOffersPackages_ = OffersPackages(event->mimeData());
  if (dragOffersPackages_) event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (dragOffersPackages_) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  if (model_->Drop(DroppedFiles(event->mimeData()))) event->acceptProposedAction();
}

}  // namespace changetocon::qt
