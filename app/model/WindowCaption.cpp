#include "WindowCaption.h"

#include <sstream>

namespace changetocon::form {

std::string WindowCaption(Language language, std::string_view buildDate) {
  // Words of the date, one space apart.
  std::istringstream words{std::string(buildDate)};
  std::string date;
  for (std::string word; words >> word;) date += (date.empty() ? "" : " ") + word;
  return Say(language, TextId::CaptionName) + " V." + date + " - 1";
}

// __DATE__ here is the date this file, and so the program, was built.
std::string WindowCaption(Language language) { return WindowCaption(language, __DATE__); }

}  // namespace changetocon::form
