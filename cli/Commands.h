// The three commands; each returns the exit status.
#pragma once

#include "Options.h"

namespace changetocon::cli {

int RunConvert(const Options& options);
int RunUnpack(const Options& options);
int RunList(const Options& options);

}  // namespace changetocon::cli
