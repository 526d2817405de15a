// The steps of placing a set, reported to a test's hook
// (SetCommitStepHookForTesting in OutputWriter.h) so that a test can stop a
// run at each of them in turn.
#pragma once

#include <string_view>

namespace changetocon {

void CommitStep(std::string_view step);

}  // namespace changetocon
