/*
 * Builds the form's widgets, turns their signals and the window's events into calls on model_, and
 * paints the state the model hands back. Control runs in a circle: a click, a drop or the
 * program's arguments reach the model, which calls the FormView overrides to ask for files, show a
 * message or redraw through Show. The widgets must exist before the model, since Show writes to
 * them, and the model must be closed before they go. savedFolder_ and busyCursor_ remember what
 * Show last stored or set, so that repeated calls with the same state neither save again nor stack
 * cursors.
 */
#include "MainForm.h"

#include <QApplication>
#include <QCloseEvent>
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
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QUrl>
#include <initializer_list>
#include <vector>

#include "NativePath.h"
#include "model/FormLayout.h"
#include "WindowCaption.h"

TForm1* Form1 = nullptr;

using namespace changetocon;
using namespace changetocon::gui;

namespace {

using form::FormPart;
using form::kClientHeight;
using form::kClientWidth;

// The form's font is Tahoma in pixel heights; where Tahoma is missing the
// platform's sans-serif stands in, and Qt's font fallback supplies the
// Chinese glyphs that neither of them has.
QFont FormFont(int pixelSize, bool bold = false) {
  QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
                   ? QFont(QStringLiteral("Tahoma"))
                   : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  // Replaces the point size a system font may carry, so the text keeps step with a layout counted
  // in pixels.
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QRect RectOf(FormPart part, const QSize& client) {
  const form::FormRect rect = form::PlaceOf(part, client.width(), client.height());
  return QRect(rect.left, rect.top, rect.width, rect.height);
}

// Hands back the same pointer with its own type, so a widget is made, named and assigned in one
// expression.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The local files among dropped items: only they can be packages or folders of them.
std::vector<std::filesystem::path> DroppedFiles(const QMimeData* mime) {
  std::vector<std::filesystem::path> files;
  // A drag of plain text, say, has no URLs and gives an empty list, which OffersPackages turns
  // into a refusal.
  if (mime == nullptr || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files.push_back(NativePath(QDir::toNativeSeparators(url.toLocalFile())));
  }
  return files;
}

bool OffersPackages(const QMimeData* mime) { return !form::FormModel::DroppedPackages(DroppedFiles(mime)).empty(); }

}  // namespace

// Members are initialised in the order the class declares them, so OpenDialog takes its function
// before services_ moves the rest away. Declaring services_ ahead of OpenDialog would hand the
// dialog a moved-from function.
TForm1::TForm1(FormServices services, form::FormEngine engine, QWidget* parent)
    : QWidget(parent), OpenDialog(this, services.askOpenFileNames), services_(std::move(services)) {
  BuildComponents();
  setWindowTitle(WindowCaption());
  setWindowIcon(QIcon(QStringLiteral(":/changetocon/changetocon.png")));
  // The window's font passes down to its children; the two labels after it then set their own, and
  // so must have been built already.
  setFont(FormFont(11));
  Label1->setFont(FormFont(12));
  LabelRes->setFont(FormFont(11, true));
  setAcceptDrops(true);
  // The form's size is also the least that shows every control whole.
  setMinimumSize(kClientWidth, kClientHeight);
  // Qt holds back the resize event of a window not yet shown, so the components are placed by hand
  // right after this.
  resize(kClientWidth, kClientHeight);
  PlaceComponents();
  // The model gets this window as its view, so it is made once every widget Show writes to exists.
  // The handlers use model_ unchecked and rely on nothing firing before this point.
  model_.emplace(static_cast<form::FormView&>(*this), std::move(engine));
  if (services_.loadLastFolder) {
    // Set before the model hears of it: a Show with this same folder then finds no change and does
    // not write it back to the settings.
    savedFolder_ = NativePath(services_.loadLastFolder());
    model_->RestoreLastFolder(savedFolder_);
  }
}

TForm1::~TForm1() {
  // The worker ends before the components it reports to go away.
  model_->Close();
  // The override cursor belongs to the whole application, so a window destroyed while busy must
  // take back the one it set.
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

void TForm1::BuildComponents() {
  // Created in tab order, so Qt's focus chain matches the design's.
  Panel1 = Named(new QFrame(this), "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);

  Button1 = Named(new QPushButton(QStringLiteral("Decode"), Panel1), "Button1");
  Button2 = Named(new QPushButton(QStringLiteral("Button2"), Panel1), "Button2");
  Decode = Named(new QPushButton(QStringLiteral("转换"), Panel1), "Decode");
  ButtonCancel = Named(new QPushButton(QString::fromUtf8(form::kCancelText), Panel1), "ButtonCancel");
  Edit1 = Named(new QLineEdit(Panel1), "Edit1");
  Button3 = Named(new QPushButton(QStringLiteral("浏览"), Panel1), "Button3");
  GroupBox1 = Named(new QGroupBox(QStringLiteral("输出参数"), Panel1), "GroupBox1");
  // As children of the group box, both check boxes are disabled with it, which is how Show locks
  // them during work.
  CheckBoxWithParaDumu = Named(new QCheckBox(QStringLiteral("度目"), GroupBox1), "CheckBoxWithParaDumu");
  CheckBoxWithParaSpeed = Named(new QCheckBox(QStringLiteral("速度"), GroupBox1), "CheckBoxWithParaSpeed");
  Label1 = Named(new QLabel(QStringLiteral("选择转换的文件"), Panel1), "Label1");
  LabelRes = Named(new QLabel(Panel1), "LabelRes");
  LabelFacts = Named(new QLabel(Panel1), "LabelFacts");
  ProgressBar = Named(new QProgressBar(Panel1), "ProgressBar");
  LabelStatus = Named(new QLabel(Panel1), "LabelStatus");

  Button1->hide();
  Button2->hide();
  LabelRes->hide();
  ButtonCancel->hide();
  ProgressBar->hide();
  ProgressBar->setRange(0, 100);
  LabelFacts->setWordWrap(true);
  LabelFacts->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Plain text keeps a "<" in a name or message from being read as markup.
  LabelFacts->setTextFormat(Qt::PlainText);
  LabelStatus->setTextFormat(Qt::PlainText);
  Edit1->setReadOnly(true);
  // A read-only line edit still takes drops and then refuses them; let a
  // package dropped on the path box reach the window instead.
  Edit1->setAcceptDrops(false);

  QWidget::setTabOrder(Button1, Button2);
  QWidget::setTabOrder(Button2, Decode);
  QWidget::setTabOrder(Decode, ButtonCancel);
  QWidget::setTabOrder(ButtonCancel, Edit1);
  QWidget::setTabOrder(Edit1, Button3);
  QWidget::setTabOrder(Button3, CheckBoxWithParaDumu);
  QWidget::setTabOrder(CheckBoxWithParaDumu, CheckBoxWithParaSpeed);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
  connect(Decode, &QPushButton::clicked, this, [this] { DecodeClick(Decode); });
  connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(ButtonCancel); });
  // toggled fires for changes made in code as well as for clicks, which is why Show blocks these
  // signals while it sets the boxes.
  connect(CheckBoxWithParaDumu, &QCheckBox::toggled, this, [this](bool on) { model_->SetConvertStitch(on); });
  connect(CheckBoxWithParaSpeed, &QCheckBox::toggled, this, [this](bool on) { model_->SetConvertSpeed(on); });
}

// Lays everything out for the window's present size. The panel fills the window from its top left
// corner, so window coordinates serve unchanged for the panel's children.
void TForm1::PlaceComponents() {
  const QSize client = size();
  Panel1->setGeometry(rect());
  Button1->setGeometry(RectOf(FormPart::Button1, client));
  Button2->setGeometry(RectOf(FormPart::Button2, client));
  Label1->setGeometry(RectOf(FormPart::Label1, client));
  Decode->setGeometry(RectOf(FormPart::Decode, client));
  Edit1->setGeometry(RectOf(FormPart::Edit1, client));
  Button3->setGeometry(RectOf(FormPart::Button3, client));
  // Kept because the check boxes need its corner: with the group at (20, 60), a box placed at (30,
  // 85) in the window goes to (10, 25) inside the group.
  const QRect group = RectOf(FormPart::GroupBox1, client);
  GroupBox1->setGeometry(group);
  // The check boxes are the group box's children: placed relative to it.
  CheckBoxWithParaDumu->setGeometry(RectOf(FormPart::CheckBoxWithParaDumu, client).translated(-group.topLeft()));
  CheckBoxWithParaSpeed->setGeometry(RectOf(FormPart::CheckBoxWithParaSpeed, client).translated(-group.topLeft()));
  LabelRes->setGeometry(RectOf(FormPart::LabelRes, client));
  LabelFacts->setGeometry(RectOf(FormPart::LabelFacts, client));
  ProgressBar->setGeometry(RectOf(FormPart::ProgressBar, client));
  ButtonCancel->setGeometry(RectOf(FormPart::ButtonCancel, client));
  LabelStatus->setGeometry(RectOf(FormPart::LabelStatus, client));
  // The label's width may have changed, so the line is cut to fit again.
  ShowStatusLine();
}

// Cuts from the whole text in statusLine_, not from the label, so a widened window gets back what
// a narrow one dropped. Cutting the middle keeps both ends readable, and the tooltip holds the
// full line.
void TForm1::ShowStatusLine() {
  LabelStatus->setText(LabelStatus->fontMetrics().elidedText(statusLine_, Qt::ElideMiddle, LabelStatus->width()));
  LabelStatus->setToolTip(statusLine_);
}

void TForm1::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame is known once the window exists; centre the whole window, frame and all.
  QRect frame = frameGeometry();
  // The available geometry leaves out task bars and docks. For a top-level window move() takes the
  // frame's corner, which matches the frame rectangle used here.
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

// Redraws the whole form from the state, so it can be called at any time and repeatedly. Saving
// the folder and switching the cursor reach outside the window, so they happen only when the value
// differs from the one remembered.
void TForm1::Show(const form::FormState& state) {
  // A selection text, when there is one, takes the place of the path.
  Edit1->setText(state.selectionText.empty() ? PathText(state.Path()) : QString::fromStdString(state.selectionText));
  LabelRes->setText(QString::fromStdString(state.status));
  {
    // The boxes already hold what the user ticked; only the model's own changes are new.
    const QSignalBlocker stitchBlocker(CheckBoxWithParaDumu);
    const QSignalBlocker speedBlocker(CheckBoxWithParaSpeed);
    CheckBoxWithParaDumu->setChecked(state.convertStitch);
    CheckBoxWithParaSpeed->setChecked(state.convertSpeed);
  }
  // While a command runs only cancel is offered; the rest waits for it.
  for (QWidget* command : std::initializer_list<QWidget*>{Decode, Button3, Button1, Button2, GroupBox1}) {
    command->setEnabled(!state.busy);
  }
  ButtonCancel->setVisible(state.busy);
  // After a cancel request the button stays in view but greyed until the work has really ended.
  ButtonCancel->setEnabled(state.busy && !state.cancelling);
  ProgressBar->setVisible(state.busy && state.progressVisible);
  ProgressBar->setValue(state.progressPercent);
  // QProgressBar fills in %p itself: with the text "2/5" and 40 percent the bar reads "2/5  40%".
  ProgressBar->setFormat(state.progressText.empty() ? QStringLiteral("%p%")
                                                    : QString::fromStdString(state.progressText) + QStringLiteral("  %p%"));
  LabelFacts->setText(QString::fromStdString(state.facts));
  statusLine_ = QString::fromStdString(state.statusLine);
  ShowStatusLine();
  // The remembered folder is updated even when no save service was given, so the comparison stays
  // true to the last state.
  if (state.lastFolder != savedFolder_) {
    savedFolder_ = state.lastFolder;
    if (services_.saveLastFolder) services_.saveLastFolder(PathText(savedFolder_));
  }
  // Qt stacks override cursors, so each one set needs one restore. Acting on changes alone keeps
  // them paired: busy states true, true, false set one cursor and restore one.
  if (state.busy != busyCursor_) {
    busyCursor_ = state.busy;
    if (busyCursor_) {
      QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  }
}

std::vector<std::filesystem::path> TForm1::AskPackages(const std::filesystem::path& startFolder, bool several) {
  std::vector<std::filesystem::path> chosen;
  // A cancelled dialog comes back to the model as an empty list.
  if (!OpenDialog.Execute(PathText(startFolder), several)) return chosen;
  for (const QString& file : OpenDialog.FileNames()) chosen.push_back(NativePath(file));
  return chosen;
}

// Calling an empty std::function throws, so a service that was not given is tested first and
// counts as the user not choosing the folder.
bool TForm1::ShowMessage(const form::Message& message) {
  return services_.showMessage && services_.showMessage(this, message);
}

void TForm1::OpenFolder(const std::filesystem::path& folder) {
  if (services_.openFolder) services_.openFolder(PathText(folder));
}

// Returns before the task has run, even when called on the window's own thread, so a caller must
// not count on its effects yet.
void TForm1::Post(std::function<void()> task) {
  // Queued to this window: run by its thread's loop, dropped if the window is gone.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void TForm1::Button1Click(QObject* /*Sender*/) { model_->Unpack(); }

void TForm1::Button2Click(QObject* /*Sender*/) { model_->BrowseAndForget(); }

void TForm1::Button3Click(QObject* /*Sender*/) { model_->Browse(); }

void TForm1::DecodeClick(QObject* /*Sender*/) { model_->Convert(); }

void TForm1::ButtonCancelClick(QObject* /*Sender*/) { model_->Cancel(); }

// Passes the arguments on in their order, an empty list included; what to do with one or several
// is left to the model.
void TForm1::OpenArguments(const QStringList& arguments) {
  std::vector<std::filesystem::path> paths;
  for (const QString& argument : arguments) paths.push_back(NativePath(argument));
  model_->Open(paths);
}

// size() already holds the new size when this event arrives, so the layout can be worked out from
// it at once.
void TForm1::resizeEvent(QResizeEvent* event) {
  PlaceComponents();
  QWidget::resizeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  // A window hidden and shown again stays where the user moved it.
  if (!placed_) {
    placed_ = true;
    CentreOnScreen();
  }
  QWidget::showEvent(event);
}

// The destructor closes the model again later, so the model's Close has to bear being called
// twice.
void TForm1::closeEvent(QCloseEvent* event) {
  // Work in hand stops; a package stopped half-way writes nothing.
  model_->Close();
  QWidget::closeEvent(event);
}

// Keeps the answer for the move events that follow, which come in numbers and would otherwise list
// the folders again. An entry left unaccepted shows the user that the drop is refused.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  // Looked at once per drag: a folder's packages are found by listing it.
  dragOffersPackages_ = OffersPackages(event->mimeData());
  if (dragOffersPackages_) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (dragOffersPackages_) event->acceptProposedAction();
}

// Reads the dropped files afresh instead of relying on the flag from the drag's entry, and accepts
// the drop only when the model took them.
void TForm1::dropEvent(QDropEvent* event) {
  if (model_->Drop(DroppedFiles(event->mimeData()))) event->acceptProposedAction();
}
