/*
 * Splits the process's UTF-16 command line, program name included, and converts each piece to
 * UTF-8.
 */
#ifdef _WIN32
#include "WindowsArguments.h"

#include <shellapi.h>

namespace changetocon::cli {

std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) {
    // The size includes the terminating zero. A failed conversion gives 0 and ends as an empty
    // string, so later arguments keep their positions.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    text.pop_back();  // the terminating zero
    arguments.push_back(std::move(text));
  }
  LocalFree(wide);
  return arguments;
}

}  // namespace changetocon::cli
#endif
