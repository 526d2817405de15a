// The system's error numbers as the engine carries them: errno values on
// every platform. Windows reports its own numbers (GetLastError), and its C
// runtime folds many of them into EACCES (a file in use, a write-protected
// stick, a drive that is not ready); the writer and the package's reader
// take the Windows number instead and map it here, so that a front end can
// tell "in use" and "write-protected" from "no permission".
#pragma once

namespace changetocon {

// The error of the C stream call that just failed (fread, fwrite, fflush,
// fclose): errno, or on Windows the Windows error behind it when the
// runtime kept one. Call ClearStreamError() before the call.
int StreamError();
void ClearStreamError();

#ifdef _WIN32
// A Windows error number as the errno value of the same meaning: sharing
// and lock violations EBUSY, write protection EROFS, a drive or device
// gone ENODEV, a full disk ENOSPC; EIO for the ones without an equal.
int ErrnoOfWindowsError(unsigned long error);
// ErrnoOfWindowsError(GetLastError()).
int LastWindowsErrno();
#endif

}  // namespace changetocon
