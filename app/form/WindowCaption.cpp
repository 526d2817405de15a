#include "WindowCaption.h"

#include <sstream>

namespace changetocon::form {

std::string WindowCaption(Language language, std::string_view buildDate) {
  // Words of the date, one space apart.
  std::istringstream words{std::string(buildDate)};
  std::string date;
  for (std::string word; words >> word;) {
    if (!date.empty()) date += ' ';  // appended: GCC 12 warns falsely on a literal joined to a temporary
    date += word;
  }
  return Say(language, TextId::CaptionName) + " V." + date + " - 1";
}

std::string CaptionWithProgress(const std::string& caption, const FormState& state, Language language) {
  if (state.taskbar != TaskbarProgress::Normal && state.taskbar != TaskbarProgress::Paused) return caption;
  return Say(language, TextId::ProgressCaption, {std::to_string(state.progressPercent), caption});
}

// __DATE__ here is the date this file, and so the program, was built.
std::string WindowCaption(Language language) { return WindowCaption(language, __DATE__); }

}  // namespace changetocon::form
