#include "ProgressLine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "Changetocon/api/DecimalText.h"
#include "TextWidth.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace changetocon::cli {

namespace {

constexpr std::size_t kDefaultColumns = 80;
constexpr std::size_t kWidestTerminal = 99999;
constexpr std::size_t kShortestName = 5;  // "a...b": less says nothing of the name

#ifndef _WIN32
// Set by the SIGWINCH handler, taken by the drawing thread; a lock-free
// atomic is async-signal-safe.
std::atomic<bool> resized{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnResize(int) { resized.store(true, std::memory_order_relaxed); }
#endif

}  // namespace

std::string ProgressText(std::size_t done, std::size_t total, std::string_view name, std::size_t terminalColumns) {
  if (terminalColumns == 0) return {};
  const std::size_t room = terminalColumns - 1;
  std::string count = "[";
  count.append(std::to_string(done)).append("/").append(std::to_string(total)).append("]");
  if (count.size() + 1 + std::min(DisplayWidth(name), kShortestName) <= room) {
    std::string text = count;
    text.append(" ").append(CutInMiddle(name, room - count.size() - 1));
    return text;
  }
  if (count.size() <= room) return count;
  return {};
}

std::size_t ChooseColumns(std::optional<std::size_t> reported, const char* columnsVariable) {
  if (reported && *reported > 0) return *reported;
  if (columnsVariable != nullptr) {
    // Digits only, and no more than a terminal can be wide.
    const std::string_view text(columnsVariable);
    const std::optional<std::uint64_t> value = ReadDecimal(text);
    if (value && *value > 0 && *value <= kWidestTerminal) return static_cast<std::size_t>(*value);
  }
  return kDefaultColumns;
}

std::size_t StderrColumns() {
  std::optional<std::size_t> reported;
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // The visible window, not the buffer, which is often far wider.
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
    reported = static_cast<std::size_t>(std::max(0, info.srWindow.Right - info.srWindow.Left + 1));
#else
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) reported = size.ws_col;
#endif
  return ChooseColumns(reported, std::getenv("COLUMNS"));
}

void WatchTerminalSize() {
#ifndef _WIN32
  struct sigaction action {};
  action.sa_handler = OnResize;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a write to stdout is not cut short by a resize
  sigaction(SIGWINCH, &action, nullptr);
#endif
}

bool TakeTerminalResized() {
#ifdef _WIN32
  return true;
#else
  return resized.exchange(false, std::memory_order_relaxed);
#endif
}

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

ProgressLine::ProgressLine(bool enabled, std::ostream* out, std::function<std::size_t()> columns)
    : enabled_(enabled), out_(out != nullptr ? *out : std::cerr), columnsSource_(std::move(columns)) {}

std::size_t ProgressLine::Columns() {
  if (columns_ == 0 || TakeTerminalResized()) columns_ = std::max<std::size_t>(1, columnsSource_());
  return columns_;
}

void ProgressLine::Show(std::size_t done, std::size_t total, const std::string& name) {
  if (!enabled_) return;
  const std::size_t columns = Columns();
  const std::string shown = ProgressText(done, total, name, columns);
  const std::size_t width = DisplayWidth(shown);
  if (shown.empty() && width_ == 0) return;
  std::string text = "\r";
  text.append(shown);
  // Blank what is left of a longer line, but never past the last column
  // but one: after a resize the old line may be wider than the terminal.
  const std::size_t blank = std::min(width_, columns - 1);
  if (width < blank) text.append(blank - width, ' ');
  width_ = width;
  out_ << text << std::flush;
}

void ProgressLine::Clear() {
  if (!enabled_ || width_ == 0) return;
  const std::size_t blank = std::min(width_, Columns() - 1);
  out_ << '\r' << std::string(blank, ' ') << '\r' << std::flush;
  width_ = 0;
}

}  // namespace changetocon::cli
