// The main window in native Win32 controls: pick ".001" packages, choose
// which parameter tables to convert, and convert them. What the commands
// do is the form model's; this window only forwards its events and shows
// the model's state. Geometry is the form layout's, in pixels at 96 DPI, scaled to the
// DPI of the monitor the window is on.
#pragma once

#include <windows.h>

#include <shellapi.h>
#include <commctrl.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "FormServices.h"
#include "Window.h"
#include "app/form/FormModel.h"

namespace changetocon::win {

// Tasks handed over from any thread, run on the window's thread: each
// Add posts the window a message whose handler runs what is queued. Once
// the window is gone, tasks are dropped.
class TaskQueue {
 public:
  static constexpr UINT kMessage = WM_APP + 1;

  void Attach(HWND window);
  // Drops what is queued and takes no more.
  void Detach();
  void Add(std::function<void()> task);
  // Runs the queued tasks one at a time, so that a task that opens a modal
  // box (whose loop runs the rest) keeps their order.
  void RunQueued();

 private:
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
};

class MainWindow : public TopWindow, private form::FormView {
 public:
  // Every label and every text of the model in `language`.
  explicit MainWindow(FormServices services = DefaultFormServices(),
                      form::FormEngine engine = form::DefaultFormEngine(),
                      form::Language language = form::Language::Chinese);
  ~MainWindow() override;

  // Shows the window, centred on the work area of its monitor.
  void ShowCentred(int showCommand = SW_SHOWNORMAL);
  // The program's arguments: packages and folders fill the path box and
  // wait for "转换"; with "--convert" among them they are converted at once.
  void Open(std::span<const std::filesystem::path> arguments);
  // Packages and folders from a command line already read: they fill the
  // path box, or are converted at once with `convertAtOnce`.
  void Open(const std::vector<std::filesystem::path>& packages, bool convertAtOnce);

  // The controls, in tab order. The client area itself is the form's panel.
  Button convertButton;  // "转换"
  Button cancelButton;   // "取消", shown while busy
  Control pathBox;       // the package path, or the count of several; only browse and drop fill it
  Button browseButton;   // "浏览"
  Button tablesGroup;    // "输出参数"
  Button stitchBox;      // "度目": convert the stitch table
  Button speedBox;       // "速度": convert the speed table
  Control pathLabel;     // "选择转换的文件"
  Control factsLabel;    // what the chosen package holds
  Control planLabel;     // what "转换" is about to do, in one line; the whole plan in its tooltip
  Control workPane;      // the plan a file a row (a list view), where the window has the height for it;
                         // or a batch a package a row, failures first
  Button paneFilter;     // "只看失败", under a batch's list
  Control paneDetails;   // the chosen row's whole text, under the filter
  Control progressBar;   // shown while a long job runs
  Button outputToggle;   // "输出到": ticked, outputs go to the chosen folder
  Control outputBox;     // the chosen folder, or that outputs go beside the packages
  Button outputButton;   // "选择…": the folder dialog
  Control statusLabel;   // what runs now, or the last result
  Window pathTip;        // the tooltip that shows a box's whole path when it is elided

  // The buttons' commands.
  void BrowseClicked();
  void ConvertClicked();
  void CancelClicked();

  // Closing this window ends the program's message loop.
  void EndProgramWhenDestroyed() { endsProgram_ = true; }

  const form::FormState& State() const { return model_->State(); }
  bool Working() const { return model_->Working(); }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // FormView: what the model asks of the window.
  void Show(const form::FormState& state) override;
  std::vector<std::filesystem::path> AskPackages(const std::filesystem::path& startFolder, bool several) override;
  bool ShowMessage(const form::Message& message) override;
  bool ShowBatchResults(const form::BatchResults& results) override;
  std::optional<std::filesystem::path> AskFolder(const std::filesystem::path& startFolder) override;
  std::optional<form::FolderNotOpened> OpenFolder(const std::filesystem::path& folder) override;
  void Post(std::function<void()> task) override;

  void BuildComponents();
  // Makes the fonts for a DPI and sizes the window to the form's client size.
  void Layout(UINT dpi);
  // Places the controls for the current client size.
  void PlaceControls();
  // The path and output boxes: their whole text when it fits, else elided
  // in the middle (the file name kept), the whole text as their tooltip.
  void ShowPathBoxes();
  // The status line as it fits its label, its file names and paths whole.
  void ShowStatusLine();
  // The plan line, its tooltip and the work pane's list.
  void ShowPlan(const form::FormState& state);
  // The plan's rows in the list, as shownPane_ holds them.
  void FillPlanList();
  // A batch's list: the rows past those shown, each at its place;
  // refilled only when the list or the filter changed.
  void ShowBatchList(const form::FormState& state);
  void InsertBatchRow(std::size_t index, int place);
  void ShowRowDetails();
  void OnCommand(int id, int code);
  void OnDropFiles(HDROP drop);
  // The work pane's notifications: an answer, or none for the default one.
  std::optional<LRESULT> OnNotify(LPARAM lParam);
  std::optional<LRESULT> DrawPaneRow(NMLVCUSTOMDRAW& draw);
  LRESULT OnStaticColour(HDC context, HWND control);
  void OnActivate(bool active);
  void MoveFocusOffDisabled(bool busy);
  // The settings menu (SettingsMenu.h), at `at` in screen coordinates or,
  // from the keyboard (-1, -1), at the form's corner.
  void OnContextMenu(POINT at);

  FormServices services_;
  form::Language language_;
  TaskQueue tasks_;  // before the model: outlives the worker that posts to it
  std::optional<form::FormModel> model_;  // made once the components exist
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  Font font_;       // the form's: Tahoma, 11 pixels at 96 DPI
  Font labelFont_;  // pathLabel: Tahoma, 12 pixels
  HWND focus_ = nullptr;  // the control to give the focus back to on activation
  bool busyCursor_ = false;
  bool planBlocked_ = false;     // the plan line in red
  std::wstring planTipText_;     // the plan line's tooltip
  form::WorkPane shownPane_;     // what the list holds: refilled only when it changes
  std::shared_ptr<const form::BatchList> shownBatch_;  // the batch the list holds, if any
  std::size_t shownBatchRows_ = 0;
  bool shownFailuresOnly_ = false;
  bool endsProgram_ = false;
  std::filesystem::path rememberedFolder_;  // the last folder as the registry holds it
  std::filesystem::path rememberedOutput_;  // the output folder as the registry holds it
  std::uint64_t rememberedImageLimit_ = kDefaultImageLimit;  // the unpack limit as the registry holds it
  std::wstring pathText_;    // the path box's whole text
  std::wstring outputText_;  // the output box's whole text
  std::vector<std::string> pathNames_;    // the names in the path and output boxes, kept whole
  std::vector<std::string> outputNames_;
  std::string statusLine_;                // the whole status line
  std::vector<std::string> statusNames_;  // the names in it, kept whole when it is cut
  std::wstring pathTipText_;    // the tooltips' texts, kept while the tooltip shows them
  std::wstring outputTipText_;
};

// The program's arguments after its own name, from a command line as
// Windows passes it.
std::vector<std::filesystem::path> ArgumentsOf(const wchar_t* commandLine);


}  // namespace changetocon::win
