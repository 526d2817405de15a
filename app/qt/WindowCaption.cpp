/*
 * Turns the form model's UTF-8 caption into a QString, dated as given or by default.
 */
#include "WindowCaption.h"

#include "model/WindowCaption.h"

namespace changetocon::gui {

QString WindowCaption(const char* buildDate) { return QString::fromStdString(form::WindowCaption(buildDate)); }

QString WindowCaption() { return QString::fromStdString(form::WindowCaption()); }

}  // namespace changetocon::gui
