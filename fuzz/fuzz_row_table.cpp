// The ".CNT" row table converter on raw member bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"
#include "fuzz/FuzzSupport.h"

// Converts a copy of the input in place and holds the status, the table size, the header field and
// the diagnostics counter to one row count, worked out from the input size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using fuzz::Require;
  const ConstByteSpan member(data, size);
  MemberBytes table(std::vector<std::uint8_t>(member.begin(), member.end()));
  Diagnostics diagnostics;
  const Status status = ConvertRowTable(table, diagnostics);
  const std::size_t rows = knitrow::RowCount(size);
  Require(status.ok() == (rows >= 1), "only a member without a header row fails");
  if (status.ok()) {
    Require(table.size() == rows * knitrow::kRowSize, "one converted row per source row");
    // The header field has 16 bits, so the count is compared modulo 65536: 65537 rows must read as
    // 1.
    Require(GetLe16(table, knitrow::Header::rowCount) == static_cast<std::uint16_t>(rows),
            "the header row counts the rows");
    Require(diagnostics.counters().rows == rows, "the rows are counted");
  } else {
    Require(fuzz::Same(table, member), "a failure leaves the member as stored");
  }
  return 0;
}
