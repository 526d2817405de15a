#include "Changetocon/pipeline/ConvertMembers.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/PatternLayout.h"
#include "Changetocon/core/ByteOrder.h"

namespace changetocon {
namespace {

// The passes' sequence: the row table first, so that the three converters
// that patch rows find it converted when its member came before theirs.
struct Step {
  Slot slot;
  bool ConvertOptions::*option = nullptr;  // the option the step runs under; none: always
};
constexpr Step kSteps[] = {
    {Slot::RowTable},     {Slot::YarnCarriers}, {Slot::RowParameters},
    {Slot::PatternImage}, {Slot::ControlTable}, {Slot::StitchTable, &ConvertOptions::convertStitchTable},
    {Slot::SpeedTable, &ConvertOptions::convertSpeedTable},
};

// A slot whose converter succeeded is converted and not run again; one
// whose converter failed stays as stored.
Status Record(MemberSlot& slot, Status status) {
  if (status.ok()) slot.converted = true;
  return status;
}

// The ".dat" header starts with the image's width and height.
Status RecordPatternSize(const MemberSlot& member, Status status, Diagnostics& diagnostics) {
  const ConstByteSpan dat = member.data;
  if (status.ok() && FitsIn(dat, 0, DatHeader::kSize)) {
    diagnostics.counters().patternWidth = GetLe16(dat, DatHeader::width);
    diagnostics.counters().patternHeight = GetLe16(dat, DatHeader::height);
  }
  return status;
}

// Runs the converter of `slot` over its bytes and records the outcome.
Status RunConverter(MemberSlots& slots, Slot slot, Diagnostics& diagnostics) {
  MemberSlot& member = slots[slot];
  // Empty until a row table is converted: the patching converters then
  // have no rows to patch.
  const ByteSpan rows = slots[Slot::RowTable].data;
  switch (slot) {
    case Slot::RowTable:
      return Record(member, ConvertRowTable(member.data, diagnostics));
    case Slot::PatternImage:
      return RecordPatternSize(member, Record(member, ConvertPatternImage(member.data)), diagnostics);
    case Slot::YarnCarriers:
      // Marked converted even with no rows to patch: a row table that comes
      // later does not receive the member.
      MergeYarnCarriers(rows, member.data, diagnostics);
      return Record(member, Status::Ok());
    case Slot::RowParameters:
      ApplyRowParameters(rows, member.data, diagnostics);
      return Record(member, Status::Ok());
    case Slot::ControlTable:
      if (std::optional<std::vector<std::uint8_t>> dst = ConvertControlTable(rows, member.data, diagnostics)) {
        member.data = MemberBytes(std::move(*dst));
        return Record(member, Status::Ok());
      }
      // Nothing to write: the slot is emptied, so that no ".dst" is written.
      member = MemberSlot{};
      return Status::Ok();
    case Slot::StitchTable:
      return Record(member, ConvertStitchTable(member.data));
    case Slot::SpeedTable:
      return Record(member, ConvertSpeedTable(member.data));
    case Slot::Settings:
    case Slot::Ppp:
      break;  // written as stored
  }
  return Status::Ok();
}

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
    if ((step.option != nullptr && !(tables.*step.option)) || !slots.Pending(step.slot)) continue;
    // Kept aside: a control table with nothing to write empties its slot.
    const std::string memberName = slots[step.slot].memberName;
    const std::size_t firstWarning = diagnostics.warnings().size();
    Status status = RunConverter(slots, step.slot, diagnostics);
    NameMember(memberName, firstWarning, diagnostics, status);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace changetocon
