// The control table converter over a row table: the input is split
// (FuzzSupport.h) into a ".CNT" member, converted first, and a ".CTL" member.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "Changetocon/convert/ControlTable.h"
#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"
#include "fuzz/FuzzSupport.h"

// Both outcomes are checked: a returned ".dst" must be well formed, and no ".dst" must leave the
// rows without traces of one. A broken promise aborts, so returning 0 means that all held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using namespace changetocon::controltable;
  namespace Con = knitrow::Con;
  using fuzz::Require;
  const fuzz::SplitInput input = fuzz::Split(ConstByteSpan(data, size));
  Diagnostics diagnostics;
  MemberBytes rows = fuzz::ConvertedRowTable(input.first, diagnostics);
  // Taken after the row conversion, whose own changes would otherwise count against the control
  // converter, which patches `rows` in place.
  const std::vector<std::uint8_t> before = rows.ToVector();
  const std::optional<std::vector<std::uint8_t>> dst = ConvertControlTable(rows, input.second, diagnostics);

  Require(fuzz::OnlyAllowedRowBytesChanged(before, rows,
                                           [](std::size_t row, std::size_t at) {
                                             // The reference's low part is 16 bits wide, hence two
                                             // offsets. A change at table byte 130, for example,
                                             // is row 1, offset 2.
                                             return row > 0 && (at == Con::controlRef || at == Con::controlRef + 1 ||
                                                                at == Con::controlRefHigh || at == Con::controlMarkByte);
                                           }),
          "the converter changes only the control fields of data rows, never the header row");
  if (dst) {
    // Must come first: a shorter result would make the reads below overrun and the size
    // subtraction wrap.
    Require(dst->size() >= DstHeader::kSize, "a .dst has its header");
    Require((*dst)[0] == DstHeader::kMagic[0] && (*dst)[1] == DstHeader::kMagic[1], ".dst magic");
    Require(GetLe32(*dst, DstHeader::bodyLength) == dst->size() - DstHeader::kSize, ".dst body length");
  } else {
    // Row 0 is skipped, being already held unchanged above. In the mark byte only the mask's bits
    // must be clear.
    for (std::size_t r = 1; r < knitrow::RowCount(rows.size()); ++r) {
      const ConstByteSpan row = knitrow::Row(ConstByteSpan(rows), r);
      Require(GetLe16(row, Con::controlRef) == 0 && row[Con::controlRefHigh] == 0 &&
                  (row[Con::controlMarkByte] & Con::kControlMark) == 0,
              "without a .dst no row keeps a control reference or mark");
    }
  }
  return 0;
}
