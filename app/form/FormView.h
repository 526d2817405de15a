// What a window must be able to do for the form model: show the form's
// state, run the file-open and folder dialogs, show a message box and a
// batch's results, open a folder and run a task on its own thread. The Qt and the Win32 windows implement it;
// tests implement it with a recording fake. Texts are UTF-8; paths are
// native paths (wide on Windows).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Catalog.h"
#include "Changetocon/api/Changetocon.h"

namespace changetocon::form {

// A list with columns in the window's work pane, under the facts: what a
// conversion is about to do to the output folder, a row per file. A view
// shows the columns and rows as given; marked rows are shown as warnings.
struct WorkPane {
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;  // each as many cells as columns
  std::vector<bool> marked;                    // per row: this row stops the conversion
  bool operator==(const WorkPane&) const = default;
};

// The work's progress as the taskbar shows it: the window's button on
// Windows, a percentage before the caption on Linux.
enum class TaskbarProgress {
  None,     // nothing runs, or not yet long enough to show a bar
  Normal,   // progressPercent of the batch
  Paused,   // cancel was asked; the work is stopping
  Error,    // the work failed; shown while its message is up
};

class BatchList;

// Everything the window shows that the model decides. A view shows a new
// state as a whole.
struct FormState {
  // The chosen packages: one, or several for a batch. The path box shows
  // the one path, or `selectionText` when there are several.
  std::vector<std::filesystem::path> packages;
  std::string selectionText;   // "3 个文件：a.001、b.001、c.001" for several; empty for one or none
  bool convertStitch = true;   // "度目": convert KNIT_DUMU_PARA.p
  bool convertSpeed = true;    // "速度": convert KNIT_SPEED_PARA.p
  bool busy = false;           // a command is running: the commands are disabled, cancel is not
  bool cancelling = false;     // cancel was asked and the work is stopping
  bool progressVisible = false;  // the work has run long enough to show a bar
  int progressPercent = 0;     // 0-100, of the whole batch
  std::string progressText;    // "3/20" while a batch of several runs; empty otherwise
  std::string statusLine;      // what runs now, or the last result; "等待转换" before there is one
  std::vector<std::string> statusNames;  // file names and paths that statusLine may hold (ElideLine.h)
  std::string facts;           // what the chosen package holds; empty when nothing is known yet
  // What "转换" is about to do, once it is known: one line ("将写出 9 个文件，
  // 替换 3 个（只读 1 个）"), the whole plan as text (the facts' tooltip
  // where the window has no room for the pane), and the pane's list.
  std::string planLine;
  std::string planText;
  bool planBlocked = false;    // something in the plan stops the conversion
  WorkPane workPane;
  // A batch running, or the last one run, as a list in the pane instead of
  // the plan: the rows known so far (BatchList.h: a view adds those past
  // the ones it has, each at its place, and refills only when the list or
  // the filter changes), the line over it (the counts so far) and the
  // filter "只看失败". Null when the pane shows the plan.
  std::shared_ptr<const BatchList> batch;
  std::size_t batchRows = 0;
  std::string batchLine;
  std::string batchTip;  // the failures so far, a line each: the line's tooltip where the list is folded
  bool failuresOnly = false;
  std::filesystem::path lastFolder;  // the folder of the last package chosen; the dialog starts there
  // Where the outputs go: empty for beside each package, else this folder
  // (made when it is missing). `outputText` is what the output box shows.
  std::filesystem::path outputFolder;
  std::string outputText;
  TaskbarProgress taskbar = TaskbarProgress::None;
  // The unpacked size past which a package is refused as too large: a
  // setting (ImageLimits.h), kept with the window's others.
  std::uint64_t imageLimit = kDefaultImageLimit;

  // The one package in the path box, or an empty path.
  std::filesystem::path Path() const { return packages.size() == 1 ? packages.front() : std::filesystem::path(); }

  bool operator==(const FormState&) const = default;
};

enum class MessageIcon { None, Warning, Error };

struct Message {
  std::string caption;
  std::string text;      // the box's main text, e.g. "转换完成"
  std::string details;   // shown under it: what was written, warnings; may be empty
  MessageIcon icon = MessageIcon::None;
  // When set, the box offers "打开文件夹" besides OK, to open this folder.
  std::optional<std::filesystem::path> folder;
  // The language of the box's own words (the open-folder button).
  Language language = Language::Chinese;

  bool operator==(const Message&) const = default;
};

// How a row of a batch ended, in the order the list shows them: failures
// first, then the packages with warnings, then the rest.
enum class RowKind { Failed, Warned, Done, Cancelled, NotStarted };

// One package of a finished batch, as a row of the results list.
struct BatchRow {
  std::string package;  // the package's file name
  std::string result;   // "完成", "有警告", "失败", "已取消", "未开始"
  std::string detail;   // the warnings and the files written, or why it failed

  bool operator==(const BatchRow&) const = default;
};

// What a batch ends with: a headline over a list with a row per package.
// However many packages there were, a view shows it in a window that fits
// the screen and scrolls the list.
struct BatchResults {
  std::string caption;   // the window's caption
  std::string headline;  // the counts, as BatchHeadline says them
  std::string whereLine; // where the outputs went: "输出到 D:\out" or beside the packages
  // Failures first, then those with warnings, then the rest, each in the
  // batch's order: as the list shows them, copied and saved.
  std::vector<BatchRow> rows;
  std::vector<RowKind> kinds;         // per row
  std::vector<std::string> details;   // per row: its whole text, every warning on a line
  bool failuresOnly = false;          // the filter "只看失败" as the window had it
  MessageIcon icon = MessageIcon::None;
  // When set, the view offers "打开文件夹" to open this folder.
  std::optional<std::filesystem::path> folder;
  // The language of the view's own words: its columns and buttons, the
  // saved list's name and the save dialog's filter.
  Language language = Language::Chinese;

  bool operator==(const BatchResults&) const = default;
};

// Why the desktop's file manager did not open a folder, as a window found it.
struct FolderNotOpened {
  enum class Cause {
    NoFileManager,  // nothing to open folders with (no xdg-open; no program for folders)
    FolderMissing,  // the folder is gone (a stick taken out)
    NoPermission,   // the system refused to show it
    Other,          // the system's own words say why
  };
  Cause cause = Cause::Other;
  std::string systemText;  // Other: the system's text, UTF-8; may be empty

  bool operator==(const FolderNotOpened&) const = default;
};

// The save dialog's pattern for the results list.
inline constexpr const char* kTextPattern = "*.txt";

class FormView {
 public:
  virtual ~FormView() = default;

  // Shows the state in the controls.
  virtual void Show(const FormState& state) = 0;
  // Runs the file-open dialog with the package filter, starting in
  // `startFolder` when it is not empty; the chosen files (full paths),
  // none when the user cancelled. With `several` false at most one.
  virtual std::vector<std::filesystem::path> AskPackages(const std::filesystem::path& startFolder,
                                                         bool several) = 0;
  // A modal message box; returns once it is closed: true when the user
  // chose to open the message's folder.
  virtual bool ShowMessage(const Message& message) = 0;
  // The results of a batch, in a modal view that never outgrows the
  // screen's work area; returns once it is closed: true when the user
  // chose to open the results' folder.
  virtual bool ShowBatchResults(const BatchResults& results) = 0;
  // Runs the system's folder dialog, starting in `startFolder` when it is
  // not empty; the chosen folder, nothing when the user cancelled.
  virtual std::optional<std::filesystem::path> AskFolder(const std::filesystem::path& startFolder) = 0;
  // Opens a folder in the desktop's file manager (Explorer on Windows);
  // why it did not, when it did not.
  virtual std::optional<FolderNotOpened> OpenFolder(const std::filesystem::path& folder) = 0;
  // Runs `task` on the window's thread, after the current event. Called
  // from any thread; a task posted to a window that has closed is dropped.
  virtual void Post(std::function<void()> task) = 0;
};

}  // namespace changetocon::form
