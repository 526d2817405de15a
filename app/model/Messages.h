// The window's words for what the engine reports, in UTF-8. The engine
// returns kinds and facts; only here do they become Chinese sentences
// naming the file.
#pragma once

#include <string>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::form {

// A success box lists at most this many warnings, then counts the rest.
inline constexpr int kMaxListedWarnings = 20;

std::string ProblemText(const Problem& problem);
std::string WarningText(const Warning& warning);

// "转换完成", with the report's warnings listed under it when there are any.
std::string ConversionDoneText(const Report& report);
// "转换失败。" and the problem that decided the result.
std::string ConversionFailedText(const Report& report);
// "解包失败。" and the problem that decided the result.
std::string UnpackFailedText(const Report& report);

}  // namespace changetocon::form
