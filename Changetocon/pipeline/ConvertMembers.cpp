#include "Changetocon/pipeline/ConvertMembers.h"

#include "Changetocon/convert/Converters.h"

namespace changetocon {

Status ConvertMembers(MemberSlots& slots, int flags, Diagnostics& diagnostics) {
  if (slots.Pending(Slot::RowTable)) {
    if (Status status = ConvertRowTable(slots, diagnostics); !status.ok()) return status;
  }
  if (slots.Pending(Slot::YarnCarriers)) MergeYarnCarriers(slots, diagnostics);
  if (slots.Pending(Slot::RowParameters)) ApplyRowParameters(slots, diagnostics);
  if (slots.Pending(Slot::PatternImage)) {
    if (Status status = ConvertPatternImage(slots, diagnostics); !status.ok()) return status;
  }
  if (slots.Pending(Slot::ControlTable)) {
    if (Status status = ConvertControlTable(slots, diagnostics); !status.ok()) return status;
  }
  if ((flags & OUT_STITCH) != 0 && slots.Pending(Slot::StitchTable)) {
    if (Status status = ConvertStitchTable(slots, diagnostics); !status.ok()) return status;
  }
  if ((flags & OUT_SPEED) != 0 && slots.Pending(Slot::SpeedTable)) {
    if (Status status = ConvertSpeedTable(slots, diagnostics); !status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace changetocon
