// The ".CNT" row table converter on raw member bytes.
#include <cstddef>
#include <cstdint>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using fuzz::Require;
  const ConstByteSpan member(data, size);
  MemberSlots slots;
  Diagnostics diagnostics;
  fuzz::Fill(slots, Slot::RowTable, member, "fuzz.CNT");
  const Status status = ConvertRowTable(slots, diagnostics);
  const MemberSlot& slot = slots[Slot::RowTable];
  const std::size_t rows = knitrow::RowCount(size);
  Require(status.ok() == (rows >= 1), "only a member without a header row fails");
  if (status.ok()) {
    Require(slot.converted && slot.data.size() == rows * knitrow::kRowSize, "one converted row per source row");
    Require(GetLe16(slot.data, knitrow::Header::rowCount) == static_cast<std::uint16_t>(rows),
            "the header row counts the rows");
  } else {
    Require(!slot.converted && fuzz::Holds(slot, member), "a failure leaves the slot as stored");
  }
  return 0;
}
