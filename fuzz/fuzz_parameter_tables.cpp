// The stitch and speed parameter table converters, both on the same bytes.
#include <cstddef>
#include <cstdint>

#include "Changetocon/convert/Converters.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using fuzz::Require;
  const ConstByteSpan member(data, size);
  MemberSlots slots;
  Diagnostics diagnostics;
  fuzz::Fill(slots, Slot::StitchTable, member, "KNIT_DUMU_PARA.p");
  fuzz::Fill(slots, Slot::SpeedTable, member, "KNIT_SPEED_PARA.p");

  const Status stitch = ConvertStitchTable(slots, diagnostics);
  Require(stitch.ok() == (size >= kStitchMemberMinimum), "a stitch table fails exactly when it is short");
  if (stitch.ok()) Require(slots[Slot::StitchTable].data.size() == 576, ".stp is 576 bytes");
  else Require(fuzz::Holds(slots[Slot::StitchTable], member), "a failure leaves the slot as stored");

  const Status speed = ConvertSpeedTable(slots, diagnostics);
  Require(speed.ok() == (size >= kSpeedMemberMinimum), "a speed table fails exactly when it is short");
  if (speed.ok()) Require(slots[Slot::SpeedTable].data.size() == 192, ".spd is 192 bytes");
  else Require(fuzz::Holds(slots[Slot::SpeedTable], member), "a failure leaves the slot as stored");
  return 0;
}
