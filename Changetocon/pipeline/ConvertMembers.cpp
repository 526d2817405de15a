#include "Changetocon/pipeline/ConvertMembers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/PatternLayout.h"
#include "Changetocon/core/ByteOrder.h"

namespace changetocon {
namespace {

// A slot whose converter succeeded is converted and not run again; one
// whose converter failed stays as stored.
Status Record(MemberSlot& slot, Status status) {
  if (status.ok()) slot.converted = true;
  return status;
}

// Each step runs its kind's converter over the slot's bytes and records the
// outcome. `rows` is the converted row table, empty until there is one: the
// kinds that need it then have no rows to patch.
using StepFunction = Status (*)(MemberSlot& member, ByteSpan rows, Diagnostics& diagnostics);

Status RowTableStep(MemberSlot& member, ByteSpan, Diagnostics& diagnostics) {
  return Record(member, ConvertRowTable(member.data, diagnostics));
}

// The ".dat" header starts with the image's width and height.
Status PatternImageStep(MemberSlot& member, ByteSpan, Diagnostics& diagnostics) {
  Status status = Record(member, ConvertPatternImage(member.data));
  const ConstByteSpan dat = member.data;
  if (status.ok() && FitsIn(dat, 0, DatHeader::kSize)) {
    diagnostics.counters().patternWidth = GetLe16(dat, DatHeader::width);
    diagnostics.counters().patternHeight = GetLe16(dat, DatHeader::height);
  }
  return status;
}

// Marked converted even with no rows to patch: a row table that comes
// later does not receive the member.
Status YarnCarriersStep(MemberSlot& member, ByteSpan rows, Diagnostics& diagnostics) {
  MergeYarnCarriers(rows, member.data, diagnostics);
  return Record(member, Status::Ok());
}

Status RowParametersStep(MemberSlot& member, ByteSpan rows, Diagnostics& diagnostics) {
  ApplyRowParameters(rows, member.data, diagnostics);
  return Record(member, Status::Ok());
}

Status ControlTableStep(MemberSlot& member, ByteSpan rows, Diagnostics& diagnostics) {
  if (std::optional<std::vector<std::uint8_t>> dst = ConvertControlTable(rows, member.data, diagnostics)) {
    member.data = MemberBytes(std::move(*dst));
    return Record(member, Status::Ok());
  }
  // Nothing to write: the slot is emptied, so that no ".dst" is written.
  member = MemberSlot{};
  return Status::Ok();
}

Status StitchTableStep(MemberSlot& member, ByteSpan, Diagnostics&) {
  return Record(member, ConvertStitchTable(member.data));
}

Status SpeedTableStep(MemberSlot& member, ByteSpan, Diagnostics&) {
  return Record(member, ConvertSpeedTable(member.data));
}

// The step of every kind, in the passes' sequence: the row table first, so
// that the kinds that need it find it converted when its member came before
// theirs. A kind without a step is written as stored.
struct Step {
  MemberKind kind;
  StepFunction run = nullptr;
  bool ConvertOptions::*option = nullptr;  // the option the step runs under; none: always
};
constexpr Step kSteps[] = {
    {MemberKind::RowTable, RowTableStep},
    {MemberKind::YarnCarriers, YarnCarriersStep},
    {MemberKind::RowParameters, RowParametersStep},
    {MemberKind::PatternImage, PatternImageStep},
    {MemberKind::ControlTable, ControlTableStep},
    {MemberKind::StitchTable, StitchTableStep, &ConvertOptions::convertStitchTable},
    {MemberKind::SpeedTable, SpeedTableStep, &ConvertOptions::convertSpeedTable},
    {MemberKind::Settings},
    {MemberKind::Ppp},
};

// Every kind of the table once, and the row table's step before the step of
// any kind that needs it: a kind added without its line here does not compile.
constexpr bool StepsHold() {
  if (std::size(kSteps) != kMemberKindCount) return false;
  std::array<bool, kMemberKindCount> seen{};
  bool rowTableRun = false;
  for (const Step& step : kSteps) {
    const auto number = static_cast<std::size_t>(step.kind);
    if (number >= kMemberKindCount || seen[number]) return false;
    seen[number] = true;
    if (step.run != nullptr && KindRow(step.kind).needsRowTable && !rowTableRun) return false;
    if (step.kind == MemberKind::RowTable) rowTableRun = step.run != nullptr;
  }
  return true;
}
static_assert(StepsHold(), "one step for every member kind, the row table's before those that need it");

// Converters report without names: what one reported from `firstWarning`
// on, and its failure, are about `memberName`.
void NameMember(const std::string& memberName, std::size_t firstWarning, Diagnostics& diagnostics,
                Status& status) {
  std::vector<Warning>& warnings = diagnostics.warnings();
  for (std::size_t i = firstWarning; i < warnings.size(); ++i) {
    if (warnings[i].member.empty()) warnings[i].member = memberName;
  }
  if (!status.ok() && status.problem().member.empty()) status.problem().member = memberName;
}

}  // namespace

void StoreMember(MemberSlots& slots, Slot slot, std::string memberName, MemberBytes bytes) {
  slots[slot] = MemberSlot{.filled = true, .converted = false, .memberName = std::move(memberName),
                           .data = std::move(bytes)};
}

Status ConvertMembers(MemberSlots& slots, const ConvertOptions& tables, Diagnostics& diagnostics) {
  for (const Step& step : kSteps) {
    if (step.run == nullptr || (step.option != nullptr && !(tables.*step.option)) || !slots.Pending(step.kind))
      continue;
    // Kept aside: a control table with nothing to write empties its slot.
    const std::string memberName = slots[step.kind].memberName;
    const std::size_t firstWarning = diagnostics.warnings().size();
    Status status = step.run(slots[step.kind], slots[Slot::RowTable].data, diagnostics);
    NameMember(memberName, firstWarning, diagnostics, status);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

bool HasConverter(MemberKind kind) {
  for (const Step& step : kSteps)
    if (step.kind == kind) return step.run != nullptr;
  return false;
}

}  // namespace changetocon
