#include "PackageOpenDialog.h"

namespace changetocon::gui {

bool PackageOpenDialog::Execute() {
  const std::optional<QString> chosen = ask_(owner_, filter_);
  if (!chosen) return false;
  fileName_ = *chosen;
  return true;
}

}  // namespace changetocon::gui
