// Packages converted at once each hold files open; a batch must stay within
// the process's limit on open files, or packages fail for want of one.
#pragma once

namespace changetocon::cli {

// Raises the limit as far as the system lets this process (the soft limit
// to the hard one; on Windows, the C runtime's stream limit to its most),
// and returns `jobs`, or fewer when the limit cannot hold that many
// packages in hand at once. Never less than 1.
unsigned JobsWithinOpenFileLimit(unsigned jobs);

}  // namespace changetocon::cli
