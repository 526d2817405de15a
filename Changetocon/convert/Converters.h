// One converter per member kind. Each reads its slot (and, for the three
// that patch rows, the converted row table in slot 0), never reads or writes
// outside a buffer, and reports problems through the returned Status and
// warnings through Diagnostics. Allocation failure surfaces as
// std::bad_alloc, which the engine's entry points turn into a result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/MemberSlots.h"

namespace changetocon {

// The failure of a member too short for its layout:
// "needs at least N bytes[ <purpose>], has M", naming the member.
inline Status MemberTooShort(const MemberSlot& slot, std::uint64_t needed, std::string_view purpose = {}) {
  Problem problem;
  problem.kind = ErrorKind::MemberTooShort;
  problem.member = slot.memberName;
  problem.detail = "needs at least " + std::to_string(needed) + " bytes";
  if (!purpose.empty()) problem.detail.append(" ").append(purpose);
  problem.detail.append(", has ").append(std::to_string(slot.data.size()));
  return problem;
}

// ".CNT" -> ".con" (slot 0). Fails when the member has no room for the header row.
Status ConvertRowTable(MemberSlots& slots, Diagnostics& diagnostics);
void CopySections(ByteSpan convertedRow, ConstByteSpan sourceRow);
void FixSectionCodes(ByteSpan convertedRow);
void MapRowCode(std::uint8_t& code, std::uint8_t& companion);
void ConvertRowTail(ByteSpan convertedRow, ConstByteSpan sourceRow);
std::uint8_t BitNumberToMask(std::uint8_t sourceByte);

// ".PAT" -> ".dat" (slot 1). Fails when the member is shorter than its header says.
Status ConvertPatternImage(MemberSlots& slots, Diagnostics& diagnostics);

// ".YAR" (slot 2) patched into the rows of slot 0; slot 2 stays as stored.
void MergeYarnCarriers(MemberSlots& slots, Diagnostics& diagnostics);
void ReverseBitOrder(std::uint8_t& value);
int LowestSetBitNumber(std::uint8_t value);

// ".PRM" (slot 3) patched into the rows of slot 0; slot 3 stays as stored.
void ApplyRowParameters(MemberSlots& slots, Diagnostics& diagnostics);

// ".CTL" (slot 5) -> ".dst", or an emptied slot when there is nothing to write.
Status ConvertControlTable(MemberSlots& slots, Diagnostics& diagnostics);

// "KNIT_DUMU_PARA.p" (slot 7) -> 576-byte ".stp"; "KNIT_SPEED_PARA.p" (slot 8) -> 192-byte ".spd".
inline constexpr std::size_t kStitchMemberMinimum = 5790;
inline constexpr std::size_t kSpeedMemberMinimum = 2205;
Status ConvertStitchTable(MemberSlots& slots, Diagnostics& diagnostics);
Status ConvertSpeedTable(MemberSlots& slots, Diagnostics& diagnostics);

}  // namespace changetocon
