// The main window in native Win32 controls: pick a ".001" package, choose
// which parameter tables to convert, and convert it. Component and handler
// names follow the form's design; what the commands do is the form
// model's, and this window only forwards its events and shows the model's
// state. Geometry is in the design's pixels at 96 DPI, scaled to the DPI
// of the monitor the window is on.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <optional>

#include "FormServices.h"
#include "Window.h"
#include "model/FormModel.h"

namespace changetocon::win {

class TForm1 : public TopWindow, private form::FormView {
 public:
  explicit TForm1(FormServices services = DefaultFormServices());

  // Shows the window, centred on the work area of its monitor.
  void ShowCentred(int showCommand = SW_SHOWNORMAL);

  // Components, in the order of the form's design. Panel1 has no bevel and
  // fills the client area, so the client area itself stands for it.
  Button Button1;  // caption "Decode": the hidden unpack command
  Button Button2;
  Control Label1;
  Button Decode;   // caption "转换": the convert command
  Control Edit1;   // the package path; only browse and drop fill it
  Button Button3;
  Button GroupBox1;
  Button CheckBoxWithParaDumu;
  Button CheckBoxWithParaSpeed;
  Control LabelRes;

  // Click handlers.
  void Button1Click();  // unpack a package beside itself
  void Button2Click();  // runs the dialog and keeps nothing
  void Button3Click();  // browse for a package
  void DecodeClick();   // convert the package in Edit1

  const form::FormState& State() const { return model_->State(); }

 protected:
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // FormView: what the model asks of the window.
  void Show(const form::FormState& state) override;
  std::optional<std::filesystem::path> AskPackage() override;
  void ShowMessage(std::string_view caption, std::string_view text) override;

  void BuildComponents();
  // Sizes the window, places the controls and makes the fonts for a DPI.
  void Layout(UINT dpi);
  void OnCommand(int id, int code);
  void OnDropFiles(HDROP drop);

  FormServices services_;
  std::optional<form::FormModel> model_;  // made once the components exist
  Font font_;       // the form's: Tahoma, 11 pixels at 96 DPI
  Font labelFont_;  // Label1: Tahoma, 12 pixels
  Font boldFont_;   // LabelRes: Tahoma, 11 pixels, bold
  HWND focus_ = nullptr;  // the control to give the focus back to on activation
  bool busyCursor_ = false;
};

// The application's single window, set by start-up while the window exists.
extern TForm1* Form1;

}  // namespace changetocon::win
