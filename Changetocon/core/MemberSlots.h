// The conversion context of one package: one slot per member kind, each
// holding the stored member or what its converter made of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Changetocon/core/MemberBytes.h"
#include "Changetocon/core/MemberKinds.h"

namespace changetocon {

// A package holds one slot per member kind, addressed by the kind's number.
using Slot = MemberKind;
inline constexpr std::size_t kSlotCount = kMemberKindCount;

// Plain data, read by the writer and the listings. Only the conversion
// driver (pipeline/ConvertMembers) changes a slot: it stores each walked
// member and records what its converter made of it; the converters
// themselves see bytes only.
struct MemberSlot {
  bool filled = false;            // the slot holds data (possibly zero bytes)
  bool converted = false;         // its converter has run
  std::string memberName;         // the archive member it came from, for messages
  MemberBytes data;
};

struct MemberSlots {
  std::array<MemberSlot, kSlotCount> slots;

  MemberSlot& operator[](Slot slot) { return slots[static_cast<std::size_t>(slot)]; }
  const MemberSlot& operator[](Slot slot) const { return slots[static_cast<std::size_t>(slot)]; }
  // A slot is pending when it holds data its converter has not yet seen.
  bool Pending(Slot slot) const { return (*this)[slot].filled && !(*this)[slot].converted; }
};

// The slot a member name is stored in, or nothing when the member is not
// of a kind of the table (MemberKinds.h): the two parameter tables by their
// whole name, the rest by the tail from the name's last '.', byte for byte.
std::optional<Slot> SlotForMemberName(std::string_view name);

// The output file extension of each slot, e.g. ".con" for the row table.
constexpr std::string_view OutputExtension(Slot slot) { return KindRow(slot).outputExtension; }

// Slots in the order the writer writes them: the table's (".set" before ".prm").
inline constexpr std::array<Slot, kSlotCount> kOutputOrder = [] {
  std::array<Slot, kSlotCount> order{};
  for (std::size_t i = 0; i < kSlotCount; ++i) order[i] = kMemberKinds[i].kind;
  return order;
}();

}  // namespace changetocon
