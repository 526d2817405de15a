#include "NativePath.h"

#include <QFile>

namespace changetocon::gui {

std::filesystem::path NativePath(const QString& text) {
#ifdef Q_OS_WIN
  // Windows paths are UTF-16 wide strings: no code page in between.
  return std::filesystem::path(text.toStdWString());
#else
  // The bytes Qt itself would use to open this file (UTF-8 on current systems).
  const QByteArray bytes = QFile::encodeName(text);
  return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

}  // namespace changetocon::gui
