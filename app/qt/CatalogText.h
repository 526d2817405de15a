// A text of the window's catalog as Qt shows it.
#pragma once

#include <QString>

#include "model/Catalog.h"

namespace changetocon::gui {

inline QString CatalogText(form::Language language, form::TextId id) {
  return QString::fromStdString(form::Say(language, id));
}

}  // namespace changetocon::gui
