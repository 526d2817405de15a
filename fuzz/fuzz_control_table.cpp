// The control table converter over a row table: the input is split
// (FuzzSupport.h) into a ".CNT" member, converted first, and a ".CTL" member.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Changetocon/convert/ControlTable.h"
#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using namespace changetocon::controltable;
  using fuzz::Require;
  const fuzz::SplitInput input = fuzz::Split(ConstByteSpan(data, size));
  MemberSlots slots;
  Diagnostics diagnostics;
  fuzz::StoreRowTable(slots, diagnostics, input.first);
  const std::vector<std::uint8_t> before = slots[Slot::RowTable].data.ToVector();
  fuzz::Fill(slots, Slot::ControlTable, input.second, "fuzz.CTL");
  const Status status = ConvertControlTable(slots, diagnostics);

  const MemberBytes& after = slots[Slot::RowTable].data;
  Require(after.size() == before.size(), "the converter keeps the row table's length");
  const std::size_t header = std::min(before.size(), knitrow::kRowSize);
  Require(std::equal(before.begin(), before.begin() + header, after.begin()), "the header row is never changed");
  const MemberSlot& control = slots[Slot::ControlTable];
  if (!status.ok()) {
    Require(fuzz::Holds(control, input.second), "a failure leaves the member as stored");
  } else if (control.filled) {
    Require(control.converted && control.data.size() >= DstHeader::kSize, "a kept .dst has its header");
    Require(control.data[0] == DstHeader::kMagic[0] && control.data[1] == DstHeader::kMagic[1], ".dst magic");
    Require(GetLe32(control.data, DstHeader::bodyLength) == control.data.size() - DstHeader::kSize,
            ".dst body length");
  } else {
    Require(control.data.empty() && !control.converted, "no .dst leaves the slot empty");
  }
  return 0;
}
