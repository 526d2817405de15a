// The yarn carrier merge over a row table: the input is split (FuzzSupport.h)
// into a ".CNT" member, converted first, and a ".YAR" member.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using fuzz::Require;
  const fuzz::SplitInput input = fuzz::Split(ConstByteSpan(data, size));
  MemberSlots slots;
  Diagnostics diagnostics;
  fuzz::StoreRowTable(slots, diagnostics, input.first);
  const std::vector<std::uint8_t> before = slots[Slot::RowTable].data.ToVector();
  fuzz::Fill(slots, Slot::YarnCarriers, input.second, "fuzz.YAR");
  MergeYarnCarriers(slots, diagnostics);

  const MemberBytes& after = slots[Slot::RowTable].data;
  Require(after.size() == before.size(), "the merge keeps the row table's length");
  const std::size_t header = std::min(before.size(), knitrow::kRowSize);
  Require(std::equal(before.begin(), before.begin() + header, after.begin()), "the header row is never changed");
  Require(slots[Slot::YarnCarriers].converted && fuzz::Holds(slots[Slot::YarnCarriers], input.second),
          "the .YAR member stays as stored and is marked converted");
  return 0;
}
