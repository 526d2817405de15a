#include "MainForm.h"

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
#include <QUrl>

#include "Changetocon/api/Changetocon.h"
#include "Messages.h"
#include "NativePath.h"
#include "WindowCaption.h"

TForm1* Form1 = nullptr;

using namespace changetocon;
using namespace changetocon::gui;

namespace {

constexpr int kClientWidth = 407;
constexpr int kClientHeight = 260;

const QString kWaiting = QStringLiteral("等待转换");
const QString kDone = QStringLiteral("转换完成");
const QString kHintCaption = QStringLiteral("HInt");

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

// The first local ".001" file among dropped items, as the browse command would give it.
std::optional<QString> DroppedPackage(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return std::nullopt;
  for (const QUrl& url : mime->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (path.endsWith(QStringLiteral(".001"), Qt::CaseInsensitive) && QFileInfo(path).isFile()) {
      return QDir::toNativeSeparators(path);
    }
  }
  return std::nullopt;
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
  LabelRes = Place(new QLabel(kWaiting, Panel1), "LabelRes", 280, 32, 52, 13);

  Button1->hide();
  Button2->hide();
  LabelRes->hide();
  Edit1->setReadOnly(true);
  // A read-only line edit still takes drops and then refuses them; let a
  // package dropped on the path box reach the window instead.
  Edit1->setAcceptDrops(false);
  CheckBoxWithParaDumu->setChecked(true);
  CheckBoxWithParaSpeed->setChecked(true);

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
}

void TForm1::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // The frame is known once the window exists; centre the whole window, frame and all.
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void TForm1::ShowHint(const QString& text) { services_.showMessage(this, kHintCaption, text); }

// One package at a time, as a file-saving dialog would: each file reaches
// the disk before the window says it is done.
static EngineOptions DurableOutputs() {
  EngineOptions options;
  options.synchronous = true;
  return options;
}

void TForm1::ChoosePackage(const QString& path) {
  Edit1->setText(path);
  LabelRes->setText(kWaiting);
}

void TForm1::Button1Click(QObject* /*Sender*/) {
  if (!OpenDialog.Execute()) return;
  const Report report = UnpackPackage(NativePath(OpenDialog.FileName()), std::nullopt, DurableOutputs());
  // Success stays silent, as the command always was; a failure says why.
  if (!report.ok()) ShowHint(UnpackFailedText(report));
}

void TForm1::Button2Click(QObject* /*Sender*/) { OpenDialog.Execute(); }

void TForm1::Button3Click(QObject* /*Sender*/) {
  if (OpenDialog.Execute()) ChoosePackage(OpenDialog.FileName());
}

void TForm1::DecodeClick(QObject* /*Sender*/) {
  const QString path = Edit1->text();
  // Nothing chosen yet: there is nothing to convert and nothing to report.
  if (path.isEmpty()) return;
  int flags = 0;
  if (CheckBoxWithParaDumu->isChecked()) flags |= OUT_STITCH;
  if (CheckBoxWithParaSpeed->isChecked()) flags |= OUT_SPEED;
  const Report report = ConvertPackage(NativePath(path), std::nullopt, flags, DurableOutputs());
  if (!report.ok()) {
    ShowHint(ConversionFailedText(report));
    return;
  }
  LabelRes->setText(kDone);
  ShowHint(ConversionDoneText(report));
}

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
  if (const std::optional<QString> package = DroppedPackage(event->mimeData())) {
    ChoosePackage(*package);
    event->acceptProposedAction();
  }
}
