// The window's caption: the program's name, build date and the revision, UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "Catalog.h"
#include "FormView.h"

namespace changetocon::form {

// The name in `language` + " V." + date + " - 1": "Vexora解码 V.Oct 19 2018 - 1"
// in Chinese, as the form has always said it. `buildDate` is in the
// compiler's __DATE__ form ("Oct 19 2018", "Oct  9 2018"); the padding space
// of a one-digit day is dropped so the parts stay one space apart ("Oct 9 2018").
std::string WindowCaption(Language language, std::string_view buildDate);

// The caption for this build.
std::string WindowCaption(Language language);

// The caption while work runs, where the taskbar has no bar of its own
// (Linux): "37% — " before `caption` while the taskbar shows progress,
// `caption` as it is otherwise.
std::string CaptionWithProgress(const std::string& caption, const FormState& state, Language language);

}  // namespace changetocon::form
