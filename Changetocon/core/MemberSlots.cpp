/*
 * Looks a member name up in kMemberKinds, whose compile-time check lets at most one row match.
 */
#include "Changetocon/core/MemberSlots.h"

namespace changetocon {

std::optional<Slot> SlotForMemberName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // "a.b.CNT" gives ".CNT"; without a dot the tail is empty, which equals no key.
  const std::string_view tail = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  for (const MemberKindRow& row : kMemberKinds) {
    const std::string_view matched = row.recognition == Recognition::WholeName ? name : tail;
    if (matched == row.key) return row.kind;
  }
  return std::nullopt;
}

}  // namespace changetocon
