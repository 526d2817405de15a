// Helpers shared by the fuzz targets: splitting one input into members,
// converting a row table first, and stopping loudly when the engine breaks
// a promise.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberBytes.h"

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

// The row table that the converters which patch rows meet after a ".CNT"
// member of `bytes`: converted, or as stored when it cannot be (fewer bytes
// than a row), which those converters must meet safely too.
inline MemberBytes ConvertedRowTable(ConstByteSpan bytes, Diagnostics& diagnostics) {
  MemberBytes rows(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  (void)ConvertRowTable(rows, diagnostics);
  return rows;
}

inline bool Same(ConstByteSpan a, ConstByteSpan b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// True when `after` has the length of `before` and differs from it only in
// bytes that `mayChange(row, offset in the row)` allows.
template <typename MayChange>
bool OnlyAllowedRowBytesChanged(ConstByteSpan before, ConstByteSpan after, MayChange mayChange) {
  constexpr std::size_t kRowSize = 128;
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i] && !mayChange(i / kRowSize, i % kRowSize)) return false;
  }
  return true;
}

}  // namespace changetocon::fuzz
