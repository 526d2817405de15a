#include "NativePath.h"

#include <QFile>

namespace changetocon::qt {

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

QString PathText(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(path.native());
#else
  const std::string& bytes = path.native();
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
#endif
}

}  // namespace changetocon::qt
