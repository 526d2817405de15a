// ".PRM" row parameter records, patched into the converted row table. Each
// 8-byte record names a row and carries two values for it; the record is
// copied into the row's last six bytes. The member itself stays as stored
// and is written out as the ".prm" file.
#include <cstddef>
#include <cstdint>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"

namespace changetocon {
namespace {

namespace ParamRecord {
inline constexpr std::size_t value = 0;        // 16-bit, to paramValue
inline constexpr std::size_t rowIndex = 2;     // 16-bit, row 0 = header row; to paramRow
inline constexpr std::size_t secondValue = 4;  // 16-bit, to paramValue2; 0 ends the list
inline constexpr std::size_t kSize = 8;        // bytes 6-7 are not read
}  // namespace ParamRecord

}  // namespace

void ApplyRowParameters(ByteSpan rows, ConstByteSpan parameters, Diagnostics& diagnostics) {
  namespace Con = knitrow::Con;
  // Empty while no row table has been converted: then nothing is applied.
  const std::size_t rowCount = knitrow::RowCount(rows.size());

  // Only whole records are read: a list without its end record stops at
  // the last record that fits in the member.
  std::uint32_t applied = 0;
  for (std::size_t at = 0; FitsIn(parameters, at, ParamRecord::kSize); at += ParamRecord::kSize) {
    const std::uint16_t secondValue = GetLe16(parameters, at + ParamRecord::secondValue);
    if (secondValue == 0) break;
    const std::uint16_t rowIndex = GetLe16(parameters, at + ParamRecord::rowIndex);
    if (rowIndex >= rowCount) continue;  // names no row of this table
    const ByteSpan row = knitrow::Row(rows, rowIndex);
    PutLe16(row, Con::paramValue, GetLe16(parameters, at + ParamRecord::value));
    PutLe16(row, Con::paramRow, rowIndex);
    PutLe16(row, Con::paramValue2, secondValue);
    ++applied;
  }
  diagnostics.counters().parameterRecords = applied;
}

}  // namespace changetocon
