// The window's caption: product name, build date and the revision, UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace changetocon::form {

// "Vexora解码 V." + date + " - 1". `buildDate` is in the compiler's __DATE__
// form ("Oct 19 2018", "Oct  9 2018"); the padding space of a one-digit
// day is dropped so the parts stay one space apart ("Oct 9 2018").
std::string WindowCaption(std::string_view buildDate);

// The caption for this build.
std::string WindowCaption();

}  // namespace changetocon::form
