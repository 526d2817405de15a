// The errno value of a failure a front end meets itself (making a folder the
// user named), so that it is worded and reported as the engine's own
// failures are: by errno, on Windows too.
#pragma once

#include <system_error>

namespace changetocon::frontend {

// The errno value `error` stands for (a Windows error as the errno it maps
// to); 0 when it stands for none, and the front end falls back on its own.
int SystemErrno(const std::error_code& error);

}  // namespace changetocon::frontend
