#include "OpenFileLimit.h"

#include <algorithm>
#include <cstdint>

#ifdef _WIN32
#include <cstdio>
#else
#include <sys/resource.h>
#endif

namespace changetocon::cli {

namespace {

// Measured: converting a package with a "ppp" beside it, all nine outputs
// each, needs 16 open files, the three standard streams included (the
// package, its folder and the output folder, the run's lock file, and the
// outputs, held open as unnamed files until the set is placed). Twice that
// leaves room for what the system library opens behind our back.
constexpr std::uint64_t kFilesPerPackage = 28;
// The standard streams, the program's own files and a margin.
constexpr std::uint64_t kFilesForTheProcess = 32;

#ifdef _WIN32
// The most the Microsoft C runtime allows for its streams.
constexpr int kMostStreams = 8192;
#endif

std::uint64_t RaisedOpenFileLimit() {
#ifdef _WIN32
  // The engine writes through C streams; their table holds 512 by default.
  if (_getmaxstdio() < kMostStreams) _setmaxstdio(kMostStreams);
  return static_cast<std::uint64_t>(_getmaxstdio());
#else
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<std::uint64_t>(limit.rlim_cur);
#endif
}

}  // namespace

unsigned JobsWithinOpenFileLimit(unsigned jobs) {
  const std::uint64_t limit = RaisedOpenFileLimit();
  if (limit == 0) return jobs;  // the system does not say: as asked
  const std::uint64_t room = limit > kFilesForTheProcess ? (limit - kFilesForTheProcess) / kFilesPerPackage : 0;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(room, 1, std::max(jobs, 1u)));
}

}  // namespace changetocon::cli
