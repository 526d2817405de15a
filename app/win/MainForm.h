// The main window in native Win32 controls: pick ".001" packages, choose
// which parameter tables to convert, and convert them. Component and
// handler names follow the form's design; what the commands do is the form
// model's, and this window only forwards its events and shows the model's
// state. Geometry is the form layout's, in pixels at 96 DPI, scaled to the
// DPI of the monitor the window is on.
#pragma once

#include <windows.h>

#include <shellapi.h>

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
#include "model/FormModel.h"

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

class TForm1 : public TopWindow, private form::FormView {
 public:
  explicit TForm1(FormServices services = DefaultFormServices(),
                  form::FormEngine engine = form::DefaultFormEngine());
  ~TForm1() override;

  // Shows the window, centred on the work area of its monitor.
  void ShowCentred(int showCommand = SW_SHOWNORMAL);
  // The program's arguments: one package fills the path box, several are
  // converted at once.
  void Open(std::span<const std::filesystem::path> arguments);

  // Components, in the order of the form's design. Panel1 has no bevel and
  // fills the client area, so the client area itself stands for it.
  Button Button1;  // caption "Decode": the hidden unpack command
  Button Button2;
  Control Label1;
  Button Decode;   // caption "转换": the convert command
  Control Edit1;   // the package path, or the count of several; only browse and drop fill it
  Button Button3;
  Button GroupBox1;
  Button CheckBoxWithParaDumu;
  Button CheckBoxWithParaSpeed;
  Control LabelRes;
  Control LabelFacts;    // what the chosen package holds
  Control ProgressBar;   // shown while a long job runs
  Button ButtonCancel;   // "取消", shown while busy
  Control LabelStatus;   // what runs now, or the last result

  // Click handlers.
  void Button1Click();  // unpack a package beside itself
  void Button2Click();  // runs the dialog and keeps nothing
  void Button3Click();  // browse for packages
  void DecodeClick();   // convert the chosen packages
  void ButtonCancelClick();

  const form::FormState& State() const { return model_->State(); }
  bool Working() const { return model_->Working(); }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // FormView: what the model asks of the window.
  void Show(const form::FormState& state) override;
  std::vector<std::filesystem::path> AskPackages(const std::filesystem::path& startFolder, bool several) override;
  bool ShowMessage(const form::Message& message) override;
  void OpenFolder(const std::filesystem::path& folder) override;
  void Post(std::function<void()> task) override;

  void BuildComponents();
  // Makes the fonts for a DPI and sizes the window to the form's client size.
  void Layout(UINT dpi);
  // Places the controls for the current client size.
  void PlaceControls();
  void OnCommand(int id, int code);
  void OnDropFiles(HDROP drop);

  FormServices services_;
  TaskQueue tasks_;  // before the model: outlives the worker that posts to it
  std::optional<form::FormModel> model_;  // made once the components exist
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  Font font_;       // the form's: Tahoma, 11 pixels at 96 DPI
  Font labelFont_;  // Label1: Tahoma, 12 pixels
  Font boldFont_;   // LabelRes: Tahoma, 11 pixels, bold
  HWND focus_ = nullptr;  // the control to give the focus back to on activation
  bool busyCursor_ = false;
  std::filesystem::path rememberedFolder_;  // the last folder as the registry holds it
};

// The program's arguments after its own name, from a command line as
// Windows passes it.
std::vector<std::filesystem::path> ArgumentsOf(const wchar_t* commandLine);

// The application's single window, set by start-up while the window exists.
extern TForm1* Form1;

}  // namespace changetocon::win
