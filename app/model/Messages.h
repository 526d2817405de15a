// The window's words for what the engine reports, in UTF-8. The engine
// returns kinds and facts; only here do they become Chinese sentences
// naming the file.
#pragma once

#include <filesystem>
#include <string>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::form {

// A success box lists at most this many warnings, then counts the rest.
inline constexpr int kMaxListedWarnings = 20;

// A path as the platform writes it, in UTF-8.
std::string DisplayPath(const std::filesystem::path& path);

// What a system error number means and what to do next, in the window's
// words; empty for an error without words here (its text is then the
// system's own).
std::string SystemErrorText(int osError);

std::string ProblemText(const Problem& problem);
// The problem that decided a failed report, in words; its result code
// when it names none.
std::string DecidingProblemText(const Report& report);
std::string WarningText(const Warning& warning);

// "警告：" and the report's warnings, at most kMaxListedWarnings of them;
// empty when there are none.
std::string WarningsText(const Report& report);
// "转换失败。" and the problem that decided the result.
std::string ConversionFailedText(const Report& report);

}  // namespace changetocon::form
