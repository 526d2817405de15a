/*
 * Asks for packages through the callback given at construction and keeps the last accepted answer.
 */
#include "PackageOpenDialog.h"

#include "CatalogText.h"

namespace changetocon::qt {

QString PackageFilter(form::Language language) {
  return QStringLiteral("%1 (%2)").arg(CatalogText(language, form::TextId::PackageFilterName),
                                       QLatin1String(form::kPackagePattern));
}

bool PackageOpenDialog::Execute(const QString& startFolder, bool several) {
  if (!ask_) return false;
  QStringList chosen = ask_(owner_, filter_, startFolder, several);
  // Cancelling leaves the names of the previous successful choice in place, so FileName() still
  // returns them.
  if (chosen.isEmpty()) return false;
  if (!several) chosen = chosen.mid(0, 1);
  fileNames_ = std::move(chosen);
  return true;
}

}  // namespace changetocon::qt
