#include "MainForm.h"

#include <QApplication>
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
#include <vector>

#include "NativePath.h"
#include "WindowCaption.h"

TForm1* Form1 = nullptr;

using namespace changetocon;
using namespace changetocon::gui;

namespace {

constexpr int kClientWidth = 407;
constexpr int kClientHeight = 260;

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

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

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// The first package among dropped items, as the browse command would give
// it; only local files can be packages.
std::optional<std::filesystem::path> DroppedPackage(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  std::vector<std::filesystem::path> files;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) files.push_back(NativePath(QDir::toNativeSeparators(url.toLocalFile())));
  }
  return form::FormModel::DroppedPackage(files);
}

}  // namespace

TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent), OpenDialog(this, services.askOpenFileName), services_(std::move(services)) {
  BuildComponents();
  setWindowTitle(WindowCaption());
  setFont(FormFont(11));
  Label1->setFont(FormFont(12));
  LabelRes->setFont(FormFont(11, true));
  setAcceptDrops(true);
  resize(kClientWidth, kClientHeight);
  model_.emplace(static_cast<form::FormView&>(*this));
}

TForm1::~TForm1() {
  if (busyCursor_) QApplication::restoreOverrideCursor();
}

void TForm1::BuildComponents() {
  // Created in tab order, so Qt's focus chain matches the design's.
  Panel1 = Place(new QFrame(this), "Panel1", 0, 0, kClientWidth, kClientHeight);
  Panel1->setFrameShape(QFrame::NoFrame);

  Button1 = Place(new QPushButton(QStringLiteral("Decode"), Panel1), "Button1", 332, 207, 75, 25);
  Button2 = Place(new QPushButton(QStringLiteral("Button2"), Panel1), "Button2", 332, 176, 75, 25);
  Decode = Place(new QPushButton(QStringLiteral("转换"), Panel1), "Decode", 151, 217, 75, 25);
  Edit1 = Place(new QLineEdit(Panel1), "Edit1", 16, 63, 289, 21);
  Button3 = Place(new QPushButton(QStringLiteral("浏览"), Panel1), "Button3", 311, 61, 82, 25);
  GroupBox1 = Place(new QGroupBox(QStringLiteral("输出参数"), Panel1), "GroupBox1", 16, 99, 377, 71);
  CheckBoxWithParaDumu =
      Place(new QCheckBox(QStringLiteral("度目"), GroupBox1), "CheckBoxWithParaDumu", 16, 24, 97, 17);
  CheckBoxWithParaSpeed =
      Place(new QCheckBox(QStringLiteral("速度"), GroupBox1), "CheckBoxWithParaSpeed", 135, 24, 97, 17);
  Label1 = Place(new QLabel(QStringLiteral("选择转换的文件"), Panel1), "Label1", 16, 31, 84, 14);
  LabelRes = Place(new QLabel(Panel1), "LabelRes", 280, 32, 52, 13);

  Button1->hide();
  Button2->hide();
  LabelRes->hide();
  Edit1->setReadOnly(true);
  // A read-only line edit still takes drops and then refuses them; let a
  // package dropped on the path box reach the window instead.
  Edit1->setAcceptDrops(false);

  QWidget::setTabOrder(Button1, Button2);
  QWidget::setTabOrder(Button2, Decode);
  QWidget::setTabOrder(Decode, Edit1);
  QWidget::setTabOrder(Edit1, Button3);
  QWidget::setTabOrder(Button3, CheckBoxWithParaDumu);
  QWidget::setTabOrder(CheckBoxWithParaDumu, CheckBoxWithParaSpeed);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
  connect(Decode, &QPushButton::clicked, this, [this] { DecodeClick(Decode); });
  connect(CheckBoxWithParaDumu, &QCheckBox::toggled, this, [this](bool on) { model_->SetConvertStitch(on); });
  connect(CheckBoxWithParaSpeed, &QCheckBox::toggled, this, [this](bool on) { model_->SetConvertSpeed(on); });
}

void TForm1::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame is known once the window exists; centre the whole window, frame and all.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void TForm1::Show(const form::FormState& state) {
  Edit1->setText(PathText(state.path));
  LabelRes->setText(Utf8(state.status));
  {
    // The boxes already hold what the user ticked; only the model's own changes are new.
    const QSignalBlocker stitchBlocker(CheckBoxWithParaDumu);
    const QSignalBlocker speedBlocker(CheckBoxWithParaSpeed);
    CheckBoxWithParaDumu->setChecked(state.convertStitch);
    CheckBoxWithParaSpeed->setChecked(state.convertSpeed);
  }
  if (state.busy != busyCursor_) {
    busyCursor_ = state.busy;
    if (busyCursor_) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  }
}

std::optional<std::filesystem::path> TForm1::AskPackage() {
  if (!OpenDialog.Execute()) return std::nullopt;
  return NativePath(OpenDialog.FileName());
}

void TForm1::ShowMessage(std::string_view caption, std::string_view text) {
  services_.showMessage(this, Utf8(caption), Utf8(text));
}

void TForm1::Button1Click(QObject* /*Sender*/) { model_->Unpack(); }

void TForm1::Button2Click(QObject* /*Sender*/) { model_->BrowseAndForget(); }

void TForm1::Button3Click(QObject* /*Sender*/) { model_->Browse(); }

void TForm1::DecodeClick(QObject* /*Sender*/) { model_->Convert(); }

void TForm1::resizeEvent(QResizeEvent* event) {
  // Panel1 fills the client area whatever its size.
  Panel1->setGeometry(rect());
  QWidget::resizeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
  if (!placed_) {
    placed_ = true;
    CentreOnScreen();
  }
  QWidget::showEvent(event);
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (DroppedPackage(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
  if (DroppedPackage(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  if (const std::optional<std::filesystem::path> package = DroppedPackage(event->mimeData())) {
    model_->Drop(std::span(&*package, 1));
    event->acceptProposedAction();
  }
}
