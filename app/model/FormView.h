// What a window must be able to do for the form model: show the form's
// state, run the file-open dialog, show a message box, open a folder and
// run a task on its own thread. The Qt and the Win32 windows implement it;
// tests implement it with a recording fake. Texts are UTF-8; paths are
// native paths (wide on Windows).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace changetocon::form {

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
  std::string facts;           // what the chosen package holds; empty when nothing is known yet
  std::filesystem::path lastFolder;  // the folder of the last package chosen; the dialog starts there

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

  bool operator==(const Message&) const = default;
};

// The text of the open-folder button.
inline constexpr const char* kOpenFolderText = "打开文件夹";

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
  // Opens a folder in the desktop's file manager (Explorer on Windows).
  virtual void OpenFolder(const std::filesystem::path& folder) = 0;
  // Runs `task` on the window's thread, after the current event. Called
  // from any thread; a task posted to a window that has closed is dropped.
  virtual void Post(std::function<void()> task) = 0;
};

}  // namespace changetocon::form
