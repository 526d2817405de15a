// The one table of member kinds: how a member of each kind is recognised,
// the output it makes, what its converter needs and the identifier the
// front ends word it by. Every layer reads it; the converter steps are the
// driver's, keyed by kind (pipeline/ConvertMembers.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "Changetocon/core/EngineTypes.h"

namespace changetocon {

// How a member's name is matched to its kind, byte for byte and
// case-sensitively: ".cnt" is no row table.
enum class Recognition {
  WholeName,  // the name is the key (the two parameter tables)
  Tail,       // the name's tail from its last '.' is the key
};

struct MemberKindRow {
  MemberKind kind;  // also the number of its slot
  Recognition recognition;
  std::string_view key;              // the whole name, or the tail with its '.'
  std::string_view outputExtension;  // of the file it makes, with its '.'
  // Its converter works on the converted row table (patches it, or reads it
  // for the control table): a member of the kind that comes before the
  // ".CNT" finds no rows, and its data do not reach them.
  bool needsRowTable = false;
  // The kind's identifier in reports ("row table", as the JSON report's
  // member kind gives it), never renamed once released; the front ends
  // word the kind by it.
  std::string_view labelKey;
};

// The rows stand in the order the writer writes the outputs (".set"
// before ".prm").
inline constexpr std::array<MemberKindRow, kMemberKindCount> kMemberKinds = {{
    {MemberKind::RowTable, Recognition::Tail, ".CNT", ".con", false, "row table"},
    {MemberKind::PatternImage, Recognition::Tail, ".PAT", ".dat", false, "pattern image"},
    {MemberKind::YarnCarriers, Recognition::Tail, ".YAR", ".yar", true, "yarn carriers"},
    {MemberKind::Settings, Recognition::Tail, ".SET", ".set", false, "settings"},
    {MemberKind::RowParameters, Recognition::Tail, ".PRM", ".prm", true, "row parameters"},
    {MemberKind::ControlTable, Recognition::Tail, ".CTL", ".dst", true, "control table"},
    {MemberKind::Ppp, Recognition::Tail, ".ppp", ".ppp", false, "ppp"},
    {MemberKind::StitchTable, Recognition::WholeName, "KNIT_DUMU_PARA.p", ".stp", false, "stitch table"},
    {MemberKind::SpeedTable, Recognition::WholeName, "KNIT_SPEED_PARA.p", ".spd", false, "speed table"},
}};

// The row of `kind`.
constexpr const MemberKindRow& KindRow(MemberKind kind) {
  for (const MemberKindRow& row : kMemberKinds)
    if (row.kind == kind) return row;
  return kMemberKinds[0];  // not reached: the checks below hold every kind
}

namespace member_kinds_check {

constexpr std::string_view TailOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Every kind once; no two keys alike, and no whole name whose tail is
// another kind's key, so that a name is of one kind whichever is matched
// first; a tail key is a tail; no two outputs alike.
constexpr bool TableHolds() {
  std::array<bool, kMemberKindCount> seen{};
  for (const MemberKindRow& row : kMemberKinds) {
    const auto number = static_cast<std::size_t>(row.kind);
    if (number >= kMemberKindCount || seen[number]) return false;
    seen[number] = true;
    if (row.key.empty() || row.outputExtension.empty() || row.labelKey.empty()) return false;
    if (row.recognition == Recognition::Tail && TailOf(row.key) != row.key) return false;
    for (const MemberKindRow& other : kMemberKinds) {
      if (&other == &row) continue;
      if (other.key == row.key || other.outputExtension == row.outputExtension || other.labelKey == row.labelKey)
        return false;
      if (row.recognition == Recognition::WholeName && other.recognition == Recognition::Tail &&
          TailOf(row.key) == other.key)
        return false;
    }
  }
  return true;
}
static_assert(TableHolds(), "each member kind once, told apart by its key, its output and its label");

}  // namespace member_kinds_check

}  // namespace changetocon
