// Text at the Win32 boundary: the form model speaks UTF-8, every Win32 call
// here takes UTF-16. No narrow (ANSI) code page is ever used, so Chinese
// texts and paths come through whatever the system's locale.
#pragma once

#include <string>
#include <string_view>

namespace changetocon::win {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// `text` with its lines ending in "\r\n", as an edit box breaks them and
// the clipboard's text ends them.
std::wstring CrLfLines(std::wstring_view text);

}  // namespace changetocon::win
