/*
 * Turns an archive member's name into its slot, if it has one, and a slot into its output's
 * extension.
 */
#include "Changetocon/core/MemberSlots.h"

namespace changetocon {

std::optional<Slot> SlotForMemberName(std::string_view name) {
  // A tail of ".p" is not in the table below, so a folder before either of these names leaves the
  // member without a slot.
  if (name == "KNIT_DUMU_PARA.p") return Slot::StitchTable;
  if (name == "KNIT_SPEED_PARA.p") return Slot::SpeedTable;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // The tail keeps its dot: "A.CNT.ppp" gives ".ppp" and so Slot::Ppp.
  const std::string_view tail = name.substr(dot);
  struct Extension {
    std::string_view tail;
    Slot slot;
  };
  static constexpr Extension kExtensions[] = {
      {".CNT", Slot::RowTable}, {".PAT", Slot::PatternImage}, {".PRM", Slot::RowParameters},
      {".SET", Slot::Settings}, {".YAR", Slot::YarnCarriers}, {".CTL", Slot::ControlTable},
      {".ppp", Slot::Ppp},
  };
  for (const auto& extension : kExtensions) {
    if (tail == extension.tail) return extension.slot;
  }
  return std::nullopt;
}

std::string_view OutputExtension(Slot slot) {
  switch (slot) {
    case Slot::RowTable: return ".con";
    case Slot::PatternImage: return ".dat";
    case Slot::YarnCarriers: return ".yar";
    case Slot::RowParameters: return ".prm";
    case Slot::Settings: return ".set";
    case Slot::ControlTable: return ".dst";
    case Slot::Ppp: return ".ppp";
    case Slot::StitchTable: return ".stp";
    case Slot::SpeedTable: return ".spd";
  }
  // Reached only by a value outside the nine enumerators.
  return {};
}

}  // namespace changetocon
