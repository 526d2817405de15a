#include "Changetocon/write/FileSizeSignal.h"

#include <mutex>

#ifndef _WIN32
#include <signal.h>
#endif

namespace changetocon {

void ReportFileSizeLimitAsError() {
#ifndef _WIN32
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
  });
#endif
}

}  // namespace changetocon
