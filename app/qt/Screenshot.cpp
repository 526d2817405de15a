// Renders the main window into a PNG for the documentation, with no
// display needed:
//   changetocon-gui-screenshot docs/window.png
// Offscreen rendering has no window frame, so a plain title bar carrying
// the window's caption is drawn above the client area.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include "MainForm.h"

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

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 2) {
    QTextStream(stderr) << "usage: changetocon-gui-screenshot OUTPUT.png\n";
    return 2;
  }
  // No dialog or message box can come up: nothing is clicked.
  TForm1 form(changetocon::gui::FormServices{});
  form.show();
  QApplication::processEvents();
  const QImage image = WithTitleBar(form.grab().toImage(), form.windowTitle());
  if (!image.save(arguments[1])) {
    QTextStream(stderr) << "changetocon-gui-screenshot: " << arguments[1] << ": cannot write the image\n";
    return 1;
  }
  return 0;
}
