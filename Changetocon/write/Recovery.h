// Settling what killed runs left in a folder before writing into it. A run
// that died before its set's record was complete had moved nothing: its
// temporaries and the folders it made are removed, and the earlier files
// stay. A run that died after it had a complete record is finished (its
// moves done, the files it replaced removed), or, when it was already
// taking its set back after a failure, undone (the replaced files put back).
// Either way the folder holds one whole set, old or new. Only what a dead
// run's journal names, under the run's own name shapes, is ever touched;
// see Journal.h and RunFiles.h.
#pragma once

#include <string_view>
#include <vector>

#include "Changetocon/core/EngineTypes.h"
#include "Changetocon/write/OutputFolder.h"

namespace changetocon {

// Settles the set of every dead run whose lock file is in `folder`, other
// than the run `ownTag`, and adds what it did to `recovered` (a dead run
// that had made nothing yet adds nothing).
void SettleDeadRuns(const OutputFolder& folder, std::string_view ownTag, std::vector<RecoveredSet>& recovered);

// Whether to look for dead runs in `folder` now: each folder is looked at
// once every two seconds at most, whichever run of the process asks.
bool SweepDue(const OutputFolder& folder);

}  // namespace changetocon
