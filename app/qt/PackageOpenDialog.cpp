#include "PackageOpenDialog.h"

namespace changetocon::gui {

bool PackageOpenDialog::Execute(const QString& startFolder, bool several) {
  if (!ask_) return false;
  QStringList chosen = ask_(owner_, filter_, startFolder, several);
  if (chosen.isEmpty()) return false;
  if (!several) chosen = chosen.mid(0, 1);
  fileNames_ = std::move(chosen);
  return true;
}

}  // namespace changetocon::gui
