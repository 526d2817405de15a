// The removal of what a killed run left behind: the files its lock file
// lists (see RunFiles.h for the names and the list), then the folders it
// made, then the lock itself. Nothing a dead run's list does not claim is
// ever removed.
#pragma once

#include <string_view>

#include "Changetocon/write/OutputFolder.h"

namespace changetocon {

// Removes the leftovers of every dead run whose lock file is in `folder`,
// other than the run `ownTag`.
void SweepDeadRuns(const OutputFolder& folder, std::string_view ownTag);

// Whether to look for a killed run's leftovers in `folder` now: each folder
// is looked at once a minute at most, whichever run of the process asks.
bool SweepDue(const OutputFolder& folder);

}  // namespace changetocon
