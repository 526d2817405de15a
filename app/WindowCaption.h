// The window's caption: product name, build date and the revision.
#pragma once

#include <QString>

namespace changetocon::gui {

// "Vexora解码 V." + date + " - 1". `buildDate` is in the compiler's __DATE__
// form ("Oct 19 2018", "Oct  9 2018"); the padding space of a one-digit
// day is dropped so the parts stay one space apart ("Oct 9 2018").
QString WindowCaption(const char* buildDate);

// The caption for this build.
QString WindowCaption();

}  // namespace changetocon::gui
