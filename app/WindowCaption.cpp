#include "WindowCaption.h"

namespace changetocon::gui {

QString WindowCaption(const char* buildDate) {
  const QString date = QString::fromLatin1(buildDate).simplified();
  return QStringLiteral("Vexora解码 V.") + date + QStringLiteral(" - 1");
}

// __DATE__ here is the date this file, and so the program, was built.
QString WindowCaption() { return WindowCaption(__DATE__); }

}  // namespace changetocon::gui
