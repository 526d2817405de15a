// Windows hands main() its arguments in the ANSI code page, which cannot
// hold every name (Chinese names on a Western system): the tool takes the
// UTF-16 command line instead and carries it as UTF-8, as on every other
// system, and shows its UTF-8 messages on a console switched to UTF-8.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // keep std::max usable
#endif
#include <windows.h>

#include <string>
#include <vector>

namespace changetocon::cli {

// The command line's arguments as UTF-8.
std::vector<std::string> Utf8Arguments();

// The console shows UTF-8 while the tool runs, and gets its own code page
// back afterwards.
class Utf8Console {
 public:
  Utf8Console() : previous_(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
  ~Utf8Console() { SetConsoleOutputCP(previous_); }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT previous_;
};

}  // namespace changetocon::cli
#endif
