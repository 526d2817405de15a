// The "[37/200] abc.001" line of a batch on a terminal's stderr: redrawn in
// place with "\r", fitted to the terminal's width (a line longer than the
// terminal wraps, and "\r" then returns only to the start of its last row,
// leaving a line behind at each update), and fitted again after a resize.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace changetocon::cli {

// "[37/200] NAME" for a terminal `terminalColumns` wide, in at most one
// column less than that, so that the cursor never moves to a new row: the
// name cut in the middle when it is too long, only "[37/200]" when no part
// of the name fits, empty when not even that does.
std::string ProgressText(std::size_t done, std::size_t total, std::string_view name, std::size_t terminalColumns);

// The width to draw for: what the terminal reports when it reports a
// width, else $COLUMNS when that is a number, else 80. A terminal that
// reports 0 columns (some serial consoles and emulators do) tells nothing.
std::size_t ChooseColumns(std::optional<std::size_t> reported, const char* columnsVariable);

// The width of the terminal stderr goes to (ioctl TIOCGWINSZ; the console's
// window on Windows), chosen as above.
std::size_t StderrColumns();

// From now on a change of the terminal's size (SIGWINCH) is noted. The
// handler only sets a flag.
void WatchTerminalSize();
// True once after each change noted; on Windows, which sends no signal for
// it, always true, so that the width is read again at each draw.
bool TakeTerminalResized();

// True when stderr is a terminal.
bool StderrIsTerminal();

class ProgressLine {
 public:
  // Draws on `out` (stderr when not given) for a terminal `columns()` wide,
  // asked before the first draw and after each resize.
  explicit ProgressLine(bool enabled, std::ostream* out = nullptr,
                        std::function<std::size_t()> columns = StderrColumns);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return enabled_; }
  void Show(std::size_t done, std::size_t total, const std::string& name);
  // Removes the line so that the next output starts at the left margin.
  void Clear();

 private:
  std::size_t Columns();

  bool enabled_;
  std::ostream& out_;
  std::function<std::size_t()> columnsSource_;
  std::size_t columns_ = 0;  // 0 until first asked
  std::size_t width_ = 0;    // columns taken by the line now
};

}  // namespace changetocon::cli
