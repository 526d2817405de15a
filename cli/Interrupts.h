// Ctrl-C, SIGTERM, SIGHUP (a closed terminal) and, on Windows, the console's
// close events ask a run to stop: no package starts after them, the package
// in hand puts its whole set of outputs in place or none of it, and the run
// exits 130 (an interrupt), 143 (a termination) or 129 (a hang-up), as a
// shell reports a process ended by those signals.
#pragma once

namespace changetocon::cli {

// Installs the handlers. A second SIGINT or SIGTERM ends the process at once
// (the default action), so that a package blocked in a read (a FIFO nobody
// writes) cannot keep it alive; a second SIGHUP does not (see there). With
// `writesFiles`, a broken stdout pipe (SIGPIPE) stops the run the same way,
// exit 141.
void CatchInterrupts(bool writesFiles);
// True once a stop was asked for.
bool InterruptRequested();
// 130, 143, 129 or 141 once a stop was asked for; 0 before.
int InterruptExitStatus();
// Says that the work in hand has finished or rolled back. On Windows a
// console close, logoff or shutdown ends the process as soon as its handler
// returns, so the handler waits (a bounded time) for this.
void WorkSettled();

}  // namespace changetocon::cli
