// The window's words for what the engine reports. The engine returns kinds
// and facts; only here do they become Chinese sentences naming the file.
#pragma once

#include <QString>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::gui {

// A success box lists at most this many warnings, then counts the rest.
inline constexpr int kMaxListedWarnings = 20;

QString ProblemText(const Problem& problem);
QString WarningText(const Warning& warning);

// "转换完成", with the report's warnings listed under it when there are any.
QString ConversionDoneText(const Report& report);
// "转换失败。" and the problem that decided the result.
QString ConversionFailedText(const Report& report);
// "解包失败。" and the problem that decided the result.
QString UnpackFailedText(const Report& report);

}  // namespace changetocon::gui
