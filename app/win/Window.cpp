/*
 * Ties C++ objects to Win32 windows. Create hands the object's address to the system, Procedure
 * stores it in the window's user data on WM_NCCREATE, and later messages go to the virtual
 * OnMessage. The tie is cut by the destructor, or on WM_NCDESTROY when the window goes first. What
 * a handler throws is kept in a static shared by all top-level windows until RethrowEscaped is
 * called after the message loop. The DPI helpers use newer system calls where they exist and older
 * ones otherwise.
 */
#include "Window.h"

#include <utility>

namespace changetocon::win {
namespace {

// Functions of newer Windows versions, looked up so the program still
// starts on older ones.
template <typename Function>
Function User32Function(const char* name) {
  // Null when this Windows lacks the function, so callers must test the result.
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

std::exception_ptr TopWindow::escaped_;

std::wstring Window::Text() const {
  // One extra character for the terminator; the second call returns the count really copied, and
  // the text is cut to it.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A child window carries its id in the menu argument. It starts with no size, so it stays unseen
// until it is placed.
Control::Control(HWND parent, const wchar_t* className, std::wstring_view text, DWORD style, int id,
                 DWORD exStyle)
    : Window(CreateWindowExW(exStyle, className, std::wstring(text).c_str(), WS_CHILD | style, 0, 0, 0, 0,
                             parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                             nullptr)) {}

TopWindow::~TopWindow() {
  if (handle_ != nullptr) {
    // The window outlives no wrapper: detach first so late messages find no object.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
  }
}

void TopWindow::RethrowEscaped() {
  // The slot is emptied before the throw, so a second call throws nothing.
  if (escaped_) std::rethrow_exception(std::exchange(escaped_, nullptr));
}

void TopWindow::Create(const wchar_t* className, DWORD style, DWORD exStyle) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  if (GetClassInfoExW(instance, className, &windowClass) == FALSE) {
    windowClass = WNDCLASSEXW{};
    windowClass.cbSize = sizeof windowClass;
    // Painted whole again when its size changes, so no old text stays behind.
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &TopWindow::Procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
  }
  // The returned handle is not needed: Procedure has set handle_ from WM_NCCREATE during this
  // call.
  CreateWindowExW(exStyle, className, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  nullptr, nullptr, instance, this);
}

LRESULT TopWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TopWindow::Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<TopWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    window->handle_ = handle;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  }
  auto* window = reinterpret_cast<TopWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  // Reached by messages that come before WM_NCCREATE or after the tie is cut.
  if (window == nullptr) return DefWindowProcW(handle, message, wParam, lParam);
  try {
    const LRESULT result = window->OnMessage(message, wParam, lParam);
    // Done after OnMessage, so that the handler can still use handle_ for this message.
    if (message == WM_NCDESTROY) {
      // The last message: the wrapper no longer names a window.
      SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
      window->handle_ = nullptr;
    }
    return result;
  } catch (...) {
    // Keep the first one; the loop is ending anyway.
    if (!escaped_) escaped_ = std::current_exception();
    PostQuitMessage(0);
    return 0;
  }
}

UINT WindowDpi(HWND handle) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow != nullptr) {
    // Zero means the call failed, and the screen's DPI is used instead.
    if (const UINT dpi = getDpiForWindow(handle); dpi != 0) return dpi;
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

void AdjustFrame(RECT& rect, DWORD style, UINT dpi) {
  using AdjustForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
  if (adjustForDpi != nullptr && adjustForDpi(&rect, style, FALSE, 0, dpi) != FALSE) return;
  AdjustWindowRectEx(&rect, style, FALSE, 0);
}

}  // namespace changetocon::win
