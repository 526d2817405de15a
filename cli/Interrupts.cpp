#include "Interrupts.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace changetocon::cli {

namespace {

constexpr int kInterruptStatus = 130;  // 128 + SIGINT
constexpr int kTerminateStatus = 143;  // 128 + SIGTERM
#ifndef _WIN32
constexpr int kHangUpStatus = 129;     // 128 + SIGHUP
constexpr int kBrokenPipeStatus = 141; // 128 + SIGPIPE
#endif

// The only state a handler touches: a lock-free atomic, which is
// async-signal-safe. The first request decides the exit status.
std::atomic<int> requestedStatus{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Request(int status) {
  int none = 0;
  requestedStatus.compare_exchange_strong(none, status);
}

#ifdef _WIN32
// Signalled once the work in hand is settled; a close event waits for it.
HANDLE settledEvent = nullptr;
// Windows gives a close handler 5 seconds before it ends the process anyway
// (20 for logoff and shutdown): stay within the shortest.
constexpr DWORD kCloseWaitMilliseconds = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      Request(kInterruptStatus);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: let the package in hand finish
      // putting its outputs in place or take its temporaries back first.
      Request(kTerminateStatus);
      if (settledEvent != nullptr) WaitForSingleObject(settledEvent, kCloseWaitMilliseconds);
      return TRUE;
    default:
      return FALSE;
  }
}
#else
extern "C" void OnSignal(int signal) {
  Request(signal == SIGTERM  ? kTerminateStatus
          : signal == SIGHUP ? kHangUpStatus
          : signal == SIGPIPE ? kBrokenPipeStatus
                              : kInterruptStatus);
}

void Catch(int signal, int flags) {
  // A signal the shell told us to ignore (a background job's SIGINT, SIGHUP
  // under nohup) stays ignored.
  struct sigaction previous {};
  if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}
#endif

}  // namespace

void CatchInterrupts(bool writesFiles) {
#ifdef _WIN32
  (void)writesFiles;  // a pipe without a reader fails the write: no signal
  settledEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // manual reset: every waiter goes
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  // SA_RESTART: a write to a slow stdout is not cut short by the first
  // signal. SA_RESETHAND: the second signal takes the default action, which
  // ends a run stuck in a read that no signal flag can reach.
  for (int signal : {SIGINT, SIGTERM}) Catch(signal, SA_RESTART | SA_RESETHAND);
  // A closed terminal or a lost SSH session hangs the run up. The kernel
  // signals the terminal's foreground job and the shell, dying, signals its
  // jobs again: a second SIGHUP is the same event, never a user's second
  // request, so it must not end the run in the middle of placing a set.
  Catch(SIGHUP, SA_RESTART);
  // A reader of stdout that went away (`| tee log` in that terminal, `| head`)
  // killed the run at its next line, which with -j may come while another
  // package is placing its set: a stop like the others, the write failing
  // with EPIPE. Listing writes no file, so it dies quietly as filters do.
  if (writesFiles) Catch(SIGPIPE, SA_RESTART);
#endif
}

bool InterruptRequested() { return requestedStatus.load(std::memory_order_relaxed) != 0; }

int InterruptExitStatus() { return requestedStatus.load(std::memory_order_relaxed); }

void WorkSettled() {
#ifdef _WIN32
  if (settledEvent != nullptr) SetEvent(settledEvent);
#endif
}

}  // namespace changetocon::cli
