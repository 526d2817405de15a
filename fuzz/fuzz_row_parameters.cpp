// The row parameter records over a row table: the input is split
// (FuzzSupport.h) into a ".CNT" member, converted first, and a ".PRM" member.
#include <cstddef>
#include <cstdint>

#include "Changetocon/convert/Converters.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using fuzz::Require;
  const fuzz::SplitInput input = fuzz::Split(ConstByteSpan(data, size));
  MemberSlots slots;
  Diagnostics diagnostics;
  fuzz::StoreRowTable(slots, diagnostics, input.first);
  const std::size_t tableLength = slots[Slot::RowTable].data.size();
  fuzz::Fill(slots, Slot::RowParameters, input.second, "fuzz.PRM");
  ApplyRowParameters(slots, diagnostics);

  Require(slots[Slot::RowTable].data.size() == tableLength, "the records keep the row table's length");
  Require(slots[Slot::RowParameters].converted && fuzz::Holds(slots[Slot::RowParameters], input.second),
          "the .PRM member stays as stored and is marked converted");
  return 0;
}
