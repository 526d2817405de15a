// English words for the engine's results, as the command line prints them.
#pragma once

#include <string>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::cli {

// "reason" for `changetocon: FILE: reason`.
std::string DescribeProblem(const Problem& problem);
std::string DescribeWarning(const Warning& warning);
// A label for the kind of member an output extension stands for, e.g. "row table".
std::string KindLabel(const std::string& outputExtension);

}  // namespace changetocon::cli
