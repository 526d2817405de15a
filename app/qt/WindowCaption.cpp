#include "WindowCaption.h"

#include "model/WindowCaption.h"

namespace changetocon::gui {

QString WindowCaption(form::Language language, const char* buildDate) {
  return QString::fromStdString(form::WindowCaption(language, buildDate));
}

QString WindowCaption(form::Language language) { return QString::fromStdString(form::WindowCaption(language)); }

}  // namespace changetocon::gui
