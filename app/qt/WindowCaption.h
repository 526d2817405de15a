// The window's caption as Qt text; the words are the form model's.
#pragma once

#include <QString>

#include "model/Catalog.h"

namespace changetocon::gui {

// The caption in `language` for a date in the compiler's __DATE__ form.
QString WindowCaption(form::Language language, const char* buildDate);

// The caption for this build.
QString WindowCaption(form::Language language);

}  // namespace changetocon::gui
