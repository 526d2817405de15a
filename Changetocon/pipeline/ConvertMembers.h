// The conversion driver: after every stored member, runs the converter of
// each pending slot in a fixed sequence.
#pragma once

#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberSlots.h"

namespace changetocon {

// One pass: row table, yarn merge, row parameters, pattern image, control
// table, then the stitch and speed tables when their flag bits are set.
// Stops at the first converter that fails.
Status ConvertMembers(MemberSlots& slots, int flags, Diagnostics& diagnostics);

}  // namespace changetocon
