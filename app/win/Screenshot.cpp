// Captures the main window, frame and all, into a PNG for the
// documentation:
//   changetocon-gui-screenshot.exe docs\window-windows.png
// It copies the window's rectangle from the screen, so the capture shows
// what the system drew; under Wine, run it on a virtual desktop so that
// Wine draws the frame.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <vector>

#include "MainForm.h"
#include "PngFile.h"

namespace {

using namespace changetocon::win;

// Lets the window paint: handles what is queued, for about `milliseconds`.
void Settle(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  MSG message;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(20);
  }
}

std::vector<std::uint8_t> CaptureScreen(const RECT& rect) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  GdiFlush();
  const auto* first = static_cast<const std::uint8_t*>(bits);
  std::vector<std::uint8_t> pixels(first, first + std::size_t(width) * std::size_t(height) * 4);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    std::fputs("usage: changetocon-gui-screenshot OUTPUT.png\n", stderr);
    return 2;
  }
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // No dialog or message box can come up: nothing is clicked.
  TForm1 form(FormServices{});
  form.ShowCentred();
  SetForegroundWindow(form.Handle());
  Settle(1000);
  // Paint frame and controls afresh now that the desktop is up, then let it settle.
  RedrawWindow(form.Handle(), nullptr, nullptr,
               RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle(500);
  RECT rect{};
  GetWindowRect(form.Handle(), &rect);
  const std::vector<std::uint8_t> pixels = CaptureScreen(rect);
  if (!WritePng(argv[1], rect.right - rect.left, rect.bottom - rect.top, pixels)) {
    std::fwprintf(stderr, L"changetocon-gui-screenshot: %ls: cannot write the image\n", argv[1]);
    return 1;
  }
  return 0;
}
