/*
 * Both overloads hand their arguments to the form model and decode its std::string as UTF-8, as
 * fromStdString does.
 */
#include "WindowCaption.h"

#include "app/form/WindowCaption.h"

namespace changetocon::qt {

QString WindowCaption(form::Language language, const char* buildDate) {
  return QString::fromStdString(form::WindowCaption(language, buildDate));
}

QString WindowCaption(form::Language language) { return QString::fromStdString(form::WindowCaption(language)); }

}  // namespace changetocon::qt
