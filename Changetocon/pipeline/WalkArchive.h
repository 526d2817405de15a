// Walks a package's archive into member slots, converting after every
// stored member. Writes nothing: the caller decides what to do with the
// slots (write them, list them, or drop them).
#pragma once

#include <cstdint>
#include <vector>

#include "Changetocon/read/ByteSource.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberSlots.h"

namespace changetocon {

struct WalkedPackage {
  MemberSlots slots;
  Diagnostics diagnostics;
  std::vector<MemberListing> members;  // every member, in archive order
  std::uint64_t imageLength = 0;
};

enum class WalkPurpose {
  Convert,  // stop at the first failure
  List,     // after a converter fails, go on listing the members (storing none)
};

// Decompresses `source`, walks its archive and converts its members with
// `tables`, within the limits of `options`. On failure the slots must not be
// written.
Status WalkArchive(ByteSource& source, const ConvertOptions& tables, const EngineOptions& options, WalkedPackage& package,
                   WalkPurpose purpose = WalkPurpose::Convert);

}  // namespace changetocon
