// Runs the test thread's window messages, as a window's loop would.
#pragma once

#include <windows.h>

#include <functional>

namespace changetocon::win {

// Handles the thread's messages until `done` holds. The limit only ends a
// hang; no test depends on how fast the work is.
inline bool PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG limit = GetTickCount64() + 60000;
  while (!done()) {
    if (GetTickCount64() > limit) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

}  // namespace changetocon::win
