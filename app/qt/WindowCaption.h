// The window's caption as Qt text; the words are the form model's.
#pragma once

#include <QString>

#include "app/form/Catalog.h"

namespace changetocon::qt {

// The caption in `language` for a date in the compiler's __DATE__ form.
QString WindowCaption(form::Language language, const char* buildDate);

// The caption for this build.
QString WindowCaption(form::Language language);

}  // namespace changetocon::qt
