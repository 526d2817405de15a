// Helpers shared by the fuzz targets: splitting one input into members,
// filling slots, and stopping loudly when the engine breaks a promise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/convert/Converters.h"
#include "Changetocon/core/MemberSlots.h"

namespace changetocon::fuzz {

// A broken promise is a finding like a crash: abort so that libFuzzer (or
// the replay) keeps the input.
inline void Require(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// Two members from one input: a 16-bit little-endian length, that many bytes
// (fewer when the input ends first), then the rest.
struct SplitInput {
  ConstByteSpan first;
  ConstByteSpan second;
};

inline SplitInput Split(ConstByteSpan input) {
  if (input.size() < 2) return {{}, {}};
  const std::size_t declared = GetLe16(input, 0);
  const ConstByteSpan rest = input.subspan(2);
  const std::size_t length = declared < rest.size() ? declared : rest.size();
  return {rest.first(length), rest.subspan(length)};
}

// Stores `bytes` in `slot` as the walk would after reading its member.
inline void Fill(MemberSlots& slots, Slot slot, ConstByteSpan bytes, std::string name) {
  MemberSlot& member = slots[slot];
  member.data.assign(bytes.begin(), bytes.end());
  member.filled = true;
  member.converted = false;
  member.memberName = std::move(name);
}

// Stores `rows` as the ".CNT" member and converts it, as the driver does
// before the converters that patch rows. A conversion that fails leaves the
// stored bytes, which those converters must meet safely too.
inline void StoreRowTable(MemberSlots& slots, Diagnostics& diagnostics, ConstByteSpan rows) {
  if (rows.empty()) return;
  Fill(slots, Slot::RowTable, rows, "fuzz.CNT");
  (void)ConvertRowTable(slots, diagnostics);
}

inline bool Holds(const MemberSlot& slot, ConstByteSpan bytes) {
  return slot.data.size() == bytes.size() &&
         std::equal(slot.data.begin(), slot.data.end(), bytes.begin());
}

}  // namespace changetocon::fuzz
