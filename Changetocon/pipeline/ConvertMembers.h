// The conversion driver, the one code that changes member slots: the walk
// stores each member through it, and after every member it runs the
// converter of each pending slot in a fixed sequence and records what the
// converter made. Converters see bytes only.
#pragma once

#include <string>

#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberBytes.h"
#include "Changetocon/core/MemberSlots.h"

namespace changetocon {

// Puts a walked member's bytes into its slot, not yet converted, in place
// of whatever the slot held.
void StoreMember(MemberSlots& slots, Slot slot, std::string memberName, MemberBytes bytes);

// One pass: row table, yarn merge, row parameters, pattern image, control
// table, then the stitch and speed tables when `tables` asks for them.
// Stops at the first converter that fails, leaving its slot as stored.
// Warnings and failures name the member they are about.
Status ConvertMembers(MemberSlots& slots, const ConvertOptions& tables, Diagnostics& diagnostics);

// Whether the kind has a converter; one without is written as stored.
bool HasConverter(MemberKind kind);

}  // namespace changetocon
