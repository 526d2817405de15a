// The row parameter records over a row table: the input is split
// (FuzzSupport.h) into a ".CNT" member, converted first, and a ".PRM" member.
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
  Diagnostics diagnostics;
  MemberBytes rows = fuzz::ConvertedRowTable(input.first, diagnostics);
  const std::vector<std::uint8_t> before = rows.ToVector();
  ApplyRowParameters(rows, input.second, diagnostics);

  // A record goes into the last six bytes of its row, the header row included.
  Require(fuzz::OnlyAllowedRowBytesChanged(before, rows,
                                           [](std::size_t, std::size_t at) { return at >= knitrow::Con::paramValue; }),
          "the records change only the rows' parameter fields");
  Require(diagnostics.counters().parameterRecords <= input.second.size() / 8, "at most one record per 8 bytes");
  return 0;
}
