// Captures the main window, frame and all, into PNGs for the
// documentation:
//   changetocon-gui-screenshot.exe docs\window-windows.png [BUSY.png BATCH.png]
//   changetocon-gui-screenshot.exe --maximized MAXIMIZED.png
//   changetocon-gui-screenshot.exe --chosen CHOSEN.png    at the form's size, a package chosen
//   changetocon-gui-screenshot.exe --batch-maximized BUSY.png [ENDED.png]  a batch's list, running and ended
//   changetocon-gui-screenshot.exe --lang en ...   any of them with the window in English
// the window as it opens; with the two more names, also the window while a
// batch of 300 packages is converted (by a stand-in engine that writes
// nothing, three of them damaged, some with warnings), and the results that
// end the batch; with
// --maximized, the window maximized with a long path chosen and an output
// folder and the plan of converting it there (the suite runs it at 96 and
// at 144 DPI); with --chosen, the same at the form's own size.
// It copies rectangles from the screen, so the capture shows what the
// system drew; under Wine, run it on a virtual desktop so that Wine draws
// the frame.
#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/win/BatchResultsDialog.h"
#include "app/win/MainWindow.h"
#include "PngFile.h"
#include "app/form/Messages.h"

namespace {

using namespace changetocon::win;
using changetocon::screenshot::WritePng;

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

bool Capture(const wchar_t* file, const RECT& rect) {
  const std::vector<std::uint8_t> pixels = CaptureScreen(rect);
  if (WritePng(file, rect.right - rect.left, rect.bottom - rect.top, pixels)) return true;
  std::fwprintf(stderr, L"changetocon-gui-screenshot: %ls: cannot write the image\n", file);
  return false;
}

RECT WindowRectOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

// Where the stand-in engine stops, so the busy window can be captured with
// its bar and its list part-way: the 181st package of 300, at six steps of ten.
constexpr std::size_t kHeldPackage = 180;
constexpr int kHeldStep = 6;
constexpr int kSteps = 10;
constexpr std::size_t kBatchSize = 300;

// The window's language: Chinese unless "--lang en" came first.
changetocon::form::Language language = changetocon::form::Language::Chinese;

std::atomic<bool> held{false};
std::atomic<bool> released{false};

const std::filesystem::path kFolder = LR"(D:\针织程序)";

// A month of work: 300 packages, six machines' worth.
std::vector<std::filesystem::path> MakePackages() {
  std::vector<std::filesystem::path> packages;
  for (std::size_t i = 0; i < kBatchSize; ++i) {
    std::wstring name(1, static_cast<wchar_t>(L'A' + i / 50));
    name += std::to_wstring(101 + i % 50) + L".001";
    packages.push_back(kFolder / L"一月" / name);
  }
  return packages;
}
const std::vector<std::filesystem::path> kPackages = MakePackages();

std::size_t IndexOf(const std::filesystem::path& package) {
  for (std::size_t i = 0; i < kPackages.size(); ++i) {
    if (kPackages[i] == package) return i;
  }
  return kPackages.size();
}

// Three packages are damaged; every 23rd has warnings: a yarn block outside
// its member for many rows and a second settings member.
changetocon::Report StandInReport(const std::filesystem::path& package) {
  const std::size_t index = IndexOf(package);
  changetocon::Report report;
  if (index == 37 || index == 154 || index == 298) {
    report.code = changetocon::ResultCode::Failed;
    report.errors.push_back(changetocon::Problem{
        .kind = index == 154 ? changetocon::ErrorKind::NotGzip : changetocon::ErrorKind::TruncatedGzip,
        .file = changetocon::PathToUtf8(package)});
    return report;
  }
  std::filesystem::path written = package;
  for (const wchar_t* extension : {L".con", L".set", L".stp", L".spd"}) {
    report.written.push_back(written.replace_extension(extension));
  }
  if (index % 23 == 5) {
    const std::string base = changetocon::PathToUtf8(package.stem());
    for (std::uint32_t row = 12; row <= 240; row += 2) {
      report.warnings.push_back(changetocon::Warning{.kind = changetocon::WarningKind::YarnBlockOutside,
                                                     .member = base + ".YAR", .row = row});
    }
    report.warnings.push_back(changetocon::Warning{.kind = changetocon::WarningKind::DuplicateMember,
                                                   .member = base + "-2.SET"});
  }
  return report;
}

// Reports its progress and says it wrote the files a conversion writes;
// the held package waits at kHeldStep until it is released.
changetocon::Report ConvertSlowly(const std::filesystem::path& package, const std::filesystem::path&,
                                  const changetocon::ConvertOptions&, const changetocon::EngineOptions& options) {
  const bool holds = package == kPackages[kHeldPackage];
  if (holds) {
    for (int step = 0; step <= kSteps; ++step) {
      if (options.readProgress) options.readProgress(static_cast<std::uint64_t>(step), kSteps);
      while (step == kHeldStep && !released) {
        held = true;
        // Still reading: the rows of the packages before go out meanwhile.
        if (options.readProgress) options.readProgress(static_cast<std::uint64_t>(step), kSteps);
        Sleep(5);
      }
      Sleep(10);
    }
  } else {
    if (options.readProgress) options.readProgress(kSteps, kSteps);
    Sleep(2);
  }
  return StandInReport(package);
}

// ConvertSlowly's engine: its lists empty, its plan a technician's folder.
changetocon::form::FormEngine SlowEngine() {
  changetocon::form::FormEngine engine;
  engine.convert = ConvertSlowly;
  engine.list = [](const std::filesystem::path&, const changetocon::ConvertOptions&, const changetocon::EngineOptions&) {
    return changetocon::Report{};
  };
  // A plan as a technician's folder gives one: an earlier conversion's set,
  // one file of it marked read-only, its ".dst" no longer made.
  engine.preview = [](const std::filesystem::path& package, const std::filesystem::path& outputFolder,
                      const changetocon::ConvertOptions&, const changetocon::EngineOptions&) {
    using changetocon::OutputAction;
    changetocon::OutputPreview preview{.folder = outputFolder.empty() ? package.parent_path() : outputFolder};
    preview.listing.packages.push_back(changetocon::PackageSummary{
        .package = package,
        .counters = {.rows = 201, .yarnRows = 150, .parameterRecords = 7, .controlRecords = 0, .patternWidth = 640,
                     .patternHeight = 200}});
    const std::int64_t earlier = 1798531920;  // 2026-12-29 08:12 UTC
    const struct {
      const wchar_t* extension;
      OutputAction action;
      std::uint64_t size;
      changetocon::OutputBlock blocked;
    } files[] = {{L".con", OutputAction::Replace, 25728, changetocon::OutputBlock::ReadOnly},
                 {L".dat", OutputAction::Replace, 128016, changetocon::OutputBlock::None},
                 {L".yar", OutputAction::Replace, 520, changetocon::OutputBlock::None},
                 {L".set", OutputAction::WriteNew, 0, changetocon::OutputBlock::None},
                 {L".prm", OutputAction::WriteNew, 0, changetocon::OutputBlock::None},
                 {L".stp", OutputAction::WriteNew, 0, changetocon::OutputBlock::None},
                 {L".spd", OutputAction::WriteNew, 0, changetocon::OutputBlock::None},
                 {L".dst", OutputAction::Remove, 3084, changetocon::OutputBlock::None}};
    for (const auto& file : files) {
      std::filesystem::path name = package.filename();
      preview.outputs.push_back({.file = preview.folder / name.replace_extension(file.extension),
                                 .action = file.action,
                                 .size = file.size,
                                 .modified = file.size != 0 ? earlier : 0,
                                 .blocked = file.blocked});
    }
    return preview;
  };
  return engine;
}

// The results dialog is modal: a timer that its loop runs captures it,
// with the window under it, and closes it.
HWND formWindow = nullptr;
const wchar_t* boxFile = nullptr;
bool boxCaptured = false;

void CALLBACK CaptureBox(HWND box, UINT, UINT_PTR timer, DWORD) {
  KillTimer(box, timer);
  RedrawWindow(box, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT both = WindowRectOf(formWindow);
  const RECT boxRect = WindowRectOf(box);
  UnionRect(&both, &both, &boxRect);
  boxCaptured = Capture(boxFile, both);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

bool WaitFor(const std::function<bool()>& done);

// The window with a long path in the path box and an output folder, and
// the plan of converting it there: maximized, or at the form's own size.
int CaptureChosen(const wchar_t* file, bool maximized) {
  FormServices services;
  services.readOutputFolder = [] { return std::wstring(LR"(E:\U盘\花型输出\周一)"); };
  MainWindow form(services, SlowEngine(), language);
  form.ShowCentred(maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  const std::filesystem::path package =
      kFolder / L"客户订单" / L"二〇二六年十二月" / L"第三周" / L"毛衫前片与后片的花型" / L"花样甲.001";
  form.Open(std::span(&package, 1));
  WaitFor([&form] { return !form.Working(); });
  Settle(1000);
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle(500);
  // A maximized frame reaches past the screen's edges: only what is on it is captured.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(form.Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT shown{};
  const RECT window = WindowRectOf(form.Handle());
  IntersectRect(&shown, &window, &monitor.rcMonitor);
  return Capture(file, shown) ? 0 : 1;
}

// The batch maximized: its list part-way, a failure chosen (BUSY), and the
// window once it ended, its box not shown (ENDED).
int CaptureBatchMaximized(const wchar_t* busyFile, const wchar_t* endedFile) {
  FormServices services;
  services.showBatchResults = [](HWND, const changetocon::form::BatchResults&) { return false; };
  MainWindow form(services, SlowEngine(), language);
  form.ShowCentred(SW_SHOWMAXIMIZED);
  SetForegroundWindow(form.Handle());
  Settle(500);
  std::vector<std::filesystem::path> convertAtOnce = kPackages;
  convertAtOnce.push_back(L"--convert");
  form.Open(convertAtOnce);
  if (!WaitFor([&form] { return held.load() && form.State().batchRows >= kHeldPackage; })) {
    std::fputs("changetocon-gui-screenshot: the batch never got under way\n", stderr);
    return 1;
  }
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(form.Handle(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const auto capture = [&](const wchar_t* file) {
    Settle(300);
    // The first row, a failure, chosen: its whole text shows under the list.
    ListView_SetItemState(form.workPane.Handle(), 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle(500);
    RECT shown{};
    const RECT window = WindowRectOf(form.Handle());
    IntersectRect(&shown, &window, &monitor.rcMonitor);
    return Capture(file, shown);
  };
  if (!capture(busyFile)) return 1;
  released = true;
  if (!WaitFor([&form] { return !form.Working(); })) return 1;
  return endedFile == nullptr || capture(endedFile) ? 0 : 1;
}

bool WaitFor(const std::function<bool()>& done) {
  const ULONGLONG limit = GetTickCount64() + 30000;
  while (!done()) {
    if (GetTickCount64() > limit) return false;
    Settle(20);
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc >= 3 && std::wstring_view(argv[1]) == L"--lang") {
    language = std::wstring_view(argv[2]) == L"en" ? changetocon::form::Language::English
                                                   : changetocon::form::Language::Chinese;
    argc -= 2;
    argv += 2;
  }
  if (argc == 3 && std::wstring_view(argv[1]) == L"--maximized") return CaptureChosen(argv[2], true);
  if (argc == 3 && std::wstring_view(argv[1]) == L"--chosen") return CaptureChosen(argv[2], false);
  if ((argc == 3 || argc == 4) && std::wstring_view(argv[1]) == L"--batch-maximized")
    return CaptureBatchMaximized(argv[2], argc == 4 ? argv[3] : nullptr);
  if (argc != 2 && argc != 4) {
    std::fputs("usage: changetocon-gui-screenshot [--lang zh|en] OUTPUT.png [BUSY.png BATCH.png] | --maximized OUTPUT.png | --chosen OUTPUT.png | --batch-maximized BUSY.png [ENDED.png]\n", stderr);
    return 2;
  }
  // No dialog can come up: nothing is clicked; only the batch's results show.
  FormServices services;
  services.showBatchResults = [](HWND owner, const changetocon::form::BatchResults& results) {
    ResultsServices inner;
    inner.shown = [](HWND dialog) { SetTimer(dialog, 1, 700, CaptureBox); };
    return RunBatchResultsDialog(owner, results, inner);
  };
  MainWindow form(services, SlowEngine(), language);
  formWindow = form.Handle();
  form.ShowCentred();
  SetForegroundWindow(form.Handle());
  Settle(1000);
  // Paint frame and controls afresh now that the desktop is up, then let it settle.
  RedrawWindow(form.Handle(), nullptr, nullptr,
               RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle(500);
  if (!Capture(argv[1], WindowRectOf(form.Handle()))) return 1;
  if (argc == 2) return 0;

  std::vector<std::filesystem::path> convertAtOnce = kPackages;
  convertAtOnce.push_back(L"--convert");
  form.Open(convertAtOnce);
  if (!WaitFor([&form] { return held.load() && form.progressBar.Visible(); })) {
    std::fputs("changetocon-gui-screenshot: the batch never got under way\n", stderr);
    return 1;
  }
  WaitFor([&form] { return form.State().batchRows >= kHeldPackage; });
  Settle(300);
  if (!Capture(argv[2], WindowRectOf(form.Handle()))) return 1;
  boxFile = argv[3];
  released = true;
  if (!WaitFor([&form] { return !form.Working(); }) || !boxCaptured) {
    std::fputs("changetocon-gui-screenshot: the summary box was not captured\n", stderr);
    return 1;
  }
  return 0;
}
