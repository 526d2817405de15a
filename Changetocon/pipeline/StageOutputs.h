// A converted package's set: every filled slot staged under the package's
// base name, in output order, and every output of the set that this
// package does not make retired, so that no file of an earlier conversion
// stays beside the new set.
#pragma once

#include <filesystem>

#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberSlots.h"
#include "Changetocon/write/OutputWriter.h"

namespace changetocon {

Status StageOutputs(const MemberSlots& slots, const std::filesystem::path& directory,
                    const std::filesystem::path& packageFileName, StagedOutputs& outputs);

}  // namespace changetocon
