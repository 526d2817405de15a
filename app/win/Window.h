// Thin wrappers over Win32 windows, a few lines per call they make: a
// handle with the calls every window takes, a child control, and a
// top-level window that turns its messages into a virtual call.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace changetocon::win {

// A failure, and what stops a conversion in the plan: a dark red that reads
// on the form's grey and on white.
inline constexpr COLORREF kFailedColour = RGB(0xb0, 0, 0);
// A batch's rows with warnings: a dark amber that reads on white.
inline constexpr COLORREF kWarnedColour = RGB(0x8a, 0x5a, 0);

// A window handle; owns nothing.
class Window {
 public:
  Window() = default;
  explicit Window(HWND handle) : handle_(handle) {}

  HWND Handle() const { return handle_; }
  LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return SendMessageW(handle_, message, wParam, lParam);
  }

  void SetText(std::wstring_view text) const { SetWindowTextW(handle_, std::wstring(text).c_str()); }
  std::wstring Text() const;
  bool Visible() const { return IsWindowVisible(handle_) != FALSE; }
  // Left, top, width and height in the parent's client pixels.
  void Place(int left, int top, int width, int height) const {
    MoveWindow(handle_, left, top, width, height, TRUE);
  }
  void SetFont(HFONT font) const { Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

 protected:
  HWND handle_ = nullptr;
};

// A child control of a system class ("BUTTON", "EDIT", "STATIC"), told
// apart in WM_COMMAND by its id.
class Control : public Window {
 public:
  Control() = default;
  Control(HWND parent, const wchar_t* className, std::wstring_view text, DWORD style, int id,
          DWORD exStyle = 0);
  int Id() const { return GetDlgCtrlID(handle_); }
};

class Button : public Control {
 public:
  using Control::Control;
  // Presses the button as a click would: BN_CLICKED reaches the parent.
  void Click() const { Send(BM_CLICK); }
  bool Checked() const { return Send(BM_GETCHECK) == BST_CHECKED; }
  void SetChecked(bool checked) const { Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED); }
};

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// A top-level window of a class of its own whose messages go to OnMessage.
// An exception that a handler lets out must not cross the system's frames:
// it ends the message loop and is thrown again by RethrowEscaped.
class TopWindow : public Window {
 public:
  TopWindow() = default;
  TopWindow(const TopWindow&) = delete;
  TopWindow& operator=(const TopWindow&) = delete;
  virtual ~TopWindow();

  // Throws what a handler let out, once; nothing when none did.
  static void RethrowEscaped();

 protected:
  // Registers the class (once) and creates the window, hidden, at a
  // default place; the window sizes and places itself.
  void Create(const wchar_t* className, DWORD style, DWORD exStyle);
  virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
  static std::exception_ptr escaped_;
};

// The DPI of the monitor a window is on: per-monitor on Windows 10 and
// later, the system's otherwise.
UINT WindowDpi(HWND handle);
// Grows a client rectangle by the frame a window of this style has at this DPI.
void AdjustFrame(RECT& rect, DWORD style, UINT dpi);
inline int Scale(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

}  // namespace changetocon::win
