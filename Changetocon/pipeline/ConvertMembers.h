// The conversion driver: after every stored member, runs the converter of
// each pending slot in a fixed sequence.
#pragma once

#include "Changetocon/pipeline/Diagnostics.h"
#include "Changetocon/pipeline/MemberSlots.h"

namespace changetocon {

// One pass: row table, yarn merge, row parameters, pattern image, control
// table, then the stitch and speed tables when their flag bits are set.
// Stops at the first converter that fails.
Status ConvertMembers(MemberSlots& slots, int flags, Diagnostics& diagnostics);

}  // namespace changetocon
