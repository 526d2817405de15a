// A text of the window's catalog as Qt shows it.
#pragma once

#include <QString>

#include "app/form/Catalog.h"

namespace changetocon::qt {

inline QString CatalogText(form::Language language, form::TextId id) {
  return QString::fromStdString(form::Say(language, id));
}

}  // namespace changetocon::qt
