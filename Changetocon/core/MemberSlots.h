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

namespace changetocon {

// Slot numbers are fixed: the driver and the writer address slots by them.
enum class Slot : std::size_t {
  RowTable = 0,       // ".CNT"  -> ".con"
  PatternImage = 1,   // ".PAT"  -> ".dat"
  YarnCarriers = 2,   // ".YAR"  -> ".yar" (as stored; patches the row table)
  RowParameters = 3,  // ".PRM"  -> ".prm" (as stored; patches the row table)
  Settings = 4,       // ".SET"  -> ".set"
  ControlTable = 5,   // ".CTL"  -> ".dst"
  Ppp = 6,            // ".ppp"  -> ".ppp"
  StitchTable = 7,    // "KNIT_DUMU_PARA.p"  -> ".stp"
  SpeedTable = 8,     // "KNIT_SPEED_PARA.p" -> ".spd"
};
inline constexpr std::size_t kSlotCount = 9;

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
// one of the nine kinds. Names compare byte for byte, case-sensitively: the
// two parameter tables by their whole name, the rest by the tail from the
// name's last '.'.
std::optional<Slot> SlotForMemberName(std::string_view name);

// The output file extension of each slot, e.g. ".con" for the row table.
std::string_view OutputExtension(Slot slot);

// Slots in the order the writer writes them (".set" before ".prm").
inline constexpr std::array<Slot, kSlotCount> kOutputOrder = {
    Slot::RowTable, Slot::PatternImage, Slot::YarnCarriers, Slot::Settings, Slot::RowParameters,
    Slot::ControlTable, Slot::Ppp, Slot::StitchTable, Slot::SpeedTable};

}  // namespace changetocon
