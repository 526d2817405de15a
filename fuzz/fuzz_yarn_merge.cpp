// The yarn carrier merge over a row table: the input is split (FuzzSupport.h)
// into a ".CNT" member, converted first, and a ".YAR" member.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"
#include "fuzz/FuzzSupport.h"

namespace {

// The bytes of a data row that the merge owns: the carrier bytes of the
// eight halves, the carrier masks, the yarn reference and the marker.
bool MergeMayChange(std::size_t row, std::size_t at) {
  namespace kr = changetocon::knitrow;
  if (row == 0) return false;
  if (at < kr::kSectionCount * kr::kSectionSize) {
    const std::size_t inHalf = at % kr::kHalfSize;
    return inHalf == kr::RowHalf::primaryCarrier || inHalf == kr::RowHalf::secondaryCarrier;
  }
  return (at >= kr::Con::carrierMasks && at < kr::Con::carrierMasks + 12) || at == kr::Con::yarnRefLow ||
         at == kr::Con::yarnRefHigh || at == kr::Con::carrierMarker;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using fuzz::Require;
  const fuzz::SplitInput input = fuzz::Split(ConstByteSpan(data, size));
  Diagnostics diagnostics;
  MemberBytes rows = fuzz::ConvertedRowTable(input.first, diagnostics);
  const std::vector<std::uint8_t> before = rows.ToVector();
  MergeYarnCarriers(rows, input.second, diagnostics);

  Require(fuzz::OnlyAllowedRowBytesChanged(before, rows, MergeMayChange),
          "the merge changes only the carrier fields of data rows, never the header row");
  return 0;
}
