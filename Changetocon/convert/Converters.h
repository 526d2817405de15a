// One converter per member kind, each a function over bytes: the member's
// bytes and, for the three that patch rows, the converted row table. A
// converter never reads or writes outside a buffer, reports a member it
// cannot convert through the returned Status and oddities it works around
// through Diagnostics. It does not know the member's name or slot: the
// driver stores the result and names the member in what was reported.
// Allocation failure surfaces as std::bad_alloc, which the engine's entry
// points turn into a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberBytes.h"

namespace changetocon {

// The failure of a member of `has` bytes whose layout needs `needed`. The
// driver names the member.
inline Status MemberTooShort(std::uint64_t has, std::uint64_t needed) {
  return Problem{.kind = ErrorKind::MemberTooShort, .needed = needed, .has = has};
}

// The converters that build a new layout do it in the member's own bytes
// (which may be a view into the inflated image) and leave them unchanged
// when they fail.

// ".CNT" -> ".con", row by row in place. Fails when the member has no room
// for the header row.
Status ConvertRowTable(MemberBytes& member, Diagnostics& diagnostics);
void CopySections(ByteSpan convertedRow, ConstByteSpan sourceRow);
void FixSectionCodes(ByteSpan convertedRow);
void MapRowCode(std::uint8_t& code, std::uint8_t& companion);
void ConvertRowTail(ByteSpan convertedRow, ConstByteSpan sourceRow);
std::uint8_t BitNumberToMask(std::uint8_t sourceByte);

// ".PAT" -> ".dat", in place. Fails when the member is shorter than its header says.
Status ConvertPatternImage(MemberBytes& member);

// ".YAR" patched into the rows of the converted row table; the member
// itself is written out as stored.
void MergeYarnCarriers(ByteSpan rows, ConstByteSpan yarn, Diagnostics& diagnostics);
void ReverseBitOrder(std::uint8_t& value);
int LowestSetBitNumber(std::uint8_t value);

// ".PRM" records patched into the rows of the converted row table; the
// member itself is written out as stored.
void ApplyRowParameters(ByteSpan rows, ConstByteSpan parameters, Diagnostics& diagnostics);

// ".CTL" -> ".dst", with the rows' control references replaced by their
// record ordinals; nothing when no block repeats an entry kind, and then
// no row keeps a reference or a control mark.
std::optional<std::vector<std::uint8_t>> ConvertControlTable(ByteSpan table, ConstByteSpan member,
                                                             Diagnostics& diagnostics);

// "KNIT_DUMU_PARA.p" -> 576-byte ".stp"; "KNIT_SPEED_PARA.p" -> 192-byte
// ".spd". Each fails when the member ends before its last value.
inline constexpr std::size_t kStitchMemberMinimum = 5790;
inline constexpr std::size_t kSpeedMemberMinimum = 2205;
Status ConvertStitchTable(MemberBytes& member);
Status ConvertSpeedTable(MemberBytes& member);

}  // namespace changetocon
