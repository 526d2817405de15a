// The window's caption as Qt text; the words are the form model's.
#pragma once

#include <QString>

namespace changetocon::gui {

// "Vexora解码 V." + date + " - 1" for a date in the compiler's __DATE__ form.
QString WindowCaption(const char* buildDate);

// The caption for this build.
QString WindowCaption();

}  // namespace changetocon::gui
