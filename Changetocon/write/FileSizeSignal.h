// A process whose files may not be written past a size limit is killed by
// SIGXFSZ by default; the writer reports the failed write instead ("File
// too large", naming the output). A handler the program set is left alone.
#pragma once

namespace changetocon {

// Once per process; nothing on Windows.
void ReportFileSizeLimitAsError();

}  // namespace changetocon
