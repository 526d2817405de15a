#include "Changetocon/write/RunLiveness.h"

#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "Changetocon/core/DecimalText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace changetocon {

namespace {

// The process number before the tag's dash; 0 when there is none.
unsigned long PidOfTag(std::string_view tag) {
  const std::optional<std::uint64_t> pid = ReadDecimal(tag.substr(0, tag.find('-')));
  return pid && *pid <= std::numeric_limits<unsigned long>::max() ? static_cast<unsigned long>(*pid) : 0;
}

#ifndef _WIN32
std::string FirstLine(const char* path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Field 22 of /proc/PID/stat, after the command's name in parentheses.
std::string StartTime(unsigned long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && (fields >> field); ++i) {
    if (i == 22) return field;
  }
  return {};
}

std::string BootId() { return FirstLine("/proc/sys/kernel/random/boot_id"); }
#endif

}  // namespace

#ifdef _WIN32

std::string ThisRunHost() { return {}; }

bool RunMayLive(std::string_view tag, std::string_view) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(PidOfTag(tag)));
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

#else

std::string ThisRunHost() {
  // The same for every run of the process; a batch asks once per package.
  static const std::string host = [] {
    const std::string boot = BootId();
    const std::string start = StartTime(static_cast<unsigned long>(::getpid()));
    return boot.empty() || start.empty() ? std::string() : boot + ":" + start;
  }();
  return host;
}

bool RunMayLive(std::string_view tag, std::string_view host) {
  const std::size_t colon = host.rfind(':');
  if (colon == std::string_view::npos) {
    // Nothing known but the number: gone only when no such process lives here.
    const unsigned long pid = PidOfTag(tag);
    return pid == 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
  }
  if (host.substr(0, colon) != BootId()) return false;  // a run of an earlier boot
  const std::string start = StartTime(PidOfTag(tag));
  return !start.empty() && start == host.substr(colon + 1);
}

#endif

}  // namespace changetocon
