/*
 * Runs ConvertMembers on a row table already marked converted and a freshly stored RowParameters
 * member, then checks which table bytes the member's 8-byte records change. A test builds the
 * member with Prm and hands it to Apply, which fills the slots through WithTable and converts
 * them; the resulting table is compared with one built by Expected. Because the rows start out
 * filled with one value, a write outside bytes 122-127 of a row shows up as a mismatch. The member
 * itself should keep its bytes and still end up converted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/pipeline/ConvertMembers.h"
#include "tests/support/LittleEndian.h"

namespace changetocon {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Put16;

constexpr std::size_t kRow = 128;
// Nonzero, so a zero byte written by a record can be told from a byte that was not written.
constexpr std::uint8_t kFill = 0x5A;  // every converted row byte before the records

// Stored as four little-endian 16-bit values. The first six bytes go to the row unchanged, row
// index included: 0xBEEF, 3, 0xCAFE becomes EF BE 03 00 FE CA in row 3.
struct Record {
  std::uint16_t value;
  std::uint16_t row;
  std::uint16_t second;  // 0 ends the list
  // Bytes 6-7. A nonzero value here does not reach the table, and does not stop a record with
  // second 0 from ending the list.
  std::uint16_t unread = 0;
};

// Adds no end record of its own; a test that wants the list ended passes a record whose second is
// 0.
Bytes Prm(const std::vector<Record>& records) {
  Bytes member(8 * records.size(), 0);
  for (std::size_t i = 0; i < records.size(); ++i) {
    Put16(member, 8 * i + 0, records[i].value);
    Put16(member, 8 * i + 2, records[i].row);
    Put16(member, 8 * i + 4, records[i].second);
    Put16(member, 8 * i + 6, records[i].unread);
  }
  return member;
}

// A converted row table of `rows` rows in slot 0 and the member stored in
// slot 3, as the walk stores it.
MemberSlots WithTable(std::size_t rows, Bytes prm) {
  MemberSlots slots;
  // With zero rows the slot stays unfilled, as when the parameters come before the row table.
  if (rows > 0) {
    // Marked converted, so ConvertMembers does not rebuild the table and the fill bytes survive
    // until the records are applied.
    slots[Slot::RowTable] = MemberSlot{
        .filled = true, .converted = true, .memberName = "knit.CNT", .data = Bytes(rows * kRow, kFill)};
  }
  StoreMember(slots, Slot::RowParameters, "knit.PRM", std::move(prm));
  return slots;
}

// The table after the records were applied: bytes 122-127 of the given rows.
Bytes Expected(std::size_t rows, const std::vector<std::pair<std::size_t, Bytes>>& tails) {
  Bytes table(rows * kRow, kFill);
  for (const auto& [row, tail] : tails) {
    // Row 3 is written from offset 3 * 128 + 122 = 506; six bytes then end exactly at the end of
    // the row.
    std::copy(tail.begin(), tail.end(), table.begin() + row * kRow + 122);
  }
  return table;
}

struct Outcome {
  MemberSlots slots;
  Diagnostics diagnostics;
};

// A failed conversion fails the calling test here but does not stop it, so the tests go straight
// to bytes and counters.
Outcome Apply(std::size_t rows, Bytes prm) {
  Outcome outcome{WithTable(rows, std::move(prm)), {}};
  EXPECT_TRUE(ConvertMembers(outcome.slots, ConvertOptions{}, outcome.diagnostics).ok());
  return outcome;
}

TEST(ApplyRowParameters, WritesRecordsIntoTheirRows) {
  // The second record has value 0 and is still written, since second alone ends the list. The
  // fourth record ends it, so three are counted.
  const Bytes prm = Prm({{0xBEEF, 3, 0xCAFE}, {0, 1, 5}, {0x0102, 0, 0x0304}, {0, 0, 0}});
  Outcome run = Apply(5, prm);
  EXPECT_EQ(run.slots[Slot::RowTable].data,
            Expected(5, {{3, {0xEF, 0xBE, 3, 0, 0xFE, 0xCA}},
                         {1, {0, 0, 1, 0, 5, 0}},
                         {0, {0x02, 0x01, 0, 0, 0x04, 0x03}}}));  // the header row too
  EXPECT_EQ(run.diagnostics.counters().parameterRecords, 3u);
  EXPECT_EQ(run.slots[Slot::RowParameters].data, prm);
  EXPECT_TRUE(run.slots[Slot::RowParameters].converted);
}

// 300 is 0x012C, stored as 2C 01. Reading the low byte alone would hit row 44, which this table
// also has.
TEST(ApplyRowParameters, RowIndexIsSixteenBits) {
  Outcome run = Apply(301, Prm({{7, 300, 9}, {0, 0, 0}}));
  EXPECT_EQ(run.slots[Slot::RowTable].data, Expected(301, {{300, {7, 0, 0x2C, 0x01, 9, 0}}}));
}

// With 10 rows, index 9 is the last one in range. Skipping index 10 does not end the list, as the
// record behind it is applied, and skipped records are left out of the counter.
TEST(ApplyRowParameters, RowsPastTheTableAreSkipped) {
  Outcome run = Apply(10, Prm({{1, 10, 1}, {2, 9, 2}, {3, 0xFFFF, 3}, {0, 0, 0}}));
  EXPECT_EQ(run.slots[Slot::RowTable].data, Expected(10, {{9, {2, 0, 9, 0, 2, 0}}}));
  EXPECT_EQ(run.diagnostics.counters().parameterRecords, 1u);
}

// Records are applied in member order, so the second write to row 2 replaces what the first one
// put there.
TEST(ApplyRowParameters, LaterRecordForTheSameRowWins) {
  Outcome run = Apply(3, Prm({{1, 2, 1}, {4, 2, 6}, {0, 0, 0}}));
  EXPECT_EQ(run.slots[Slot::RowTable].data, Expected(3, {{2, {4, 0, 2, 0, 6, 0}}}));
}

TEST(ApplyRowParameters, EndRecordStopsTheList) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    Bytes expectedRow2;  // bytes 122-127 of row 2, empty when untouched
  };
  // In the first two cases a record for row 2 stands behind the end record; reading on would leave
  // 5, 0, 2, 0, 5, 0 there. The end record's own values are not written either: {9, 1, 0} leaves
  // row 1 at the fill.
  const Case cases[] = {
      {"first record ends", {{1, 2, 0}, {5, 2, 5}}, {}},
      {"records after the end are not read", {{1, 2, 1}, {9, 1, 0}, {5, 2, 5}}, {1, 0, 2, 0, 1, 0}},
      {"bytes 6-7 do not end the list", {{1, 2, 1, 0}, {3, 2, 3, 0xFFFF}, {0, 0, 0, 7}},
       {3, 0, 2, 0, 3, 0}},
  };
  for (const Case& c : cases) {
    Outcome run = Apply(4, Prm(c.records));
    const Bytes expected =
        c.expectedRow2.empty() ? Expected(4, {}) : Expected(4, {{2, c.expectedRow2}});
    EXPECT_EQ(run.slots[Slot::RowTable].data, expected) << c.name;
    EXPECT_TRUE(run.slots[Slot::RowParameters].converted) << c.name;
  }
}

// The member has 2 * 8 + 6 = 22 bytes and a third record needs 24. It is dropped although the six
// bytes a row would take are present.
TEST(ApplyRowParameters, MissingEndRecordStopsAtTheLastWholeRecord) {
  Bytes prm = Prm({{1, 1, 1}, {2, 2, 2}});
  // A partial third record, its row index and second value inside the member.
  const Bytes partial = {3, 0, 3, 0, 3, 0};
  prm.insert(prm.end(), partial.begin(), partial.end());
  Outcome run = Apply(4, prm);
  EXPECT_EQ(run.slots[Slot::RowTable].data,
            Expected(4, {{1, {1, 0, 1, 0, 1, 0}}, {2, {2, 0, 2, 0, 2, 0}}}));
  EXPECT_EQ(run.diagnostics.counters().parameterRecords, 2u);
  EXPECT_EQ(run.slots[Slot::RowParameters].data, prm);
}

// Having no record to read is not a failure, and the slot still counts as converted.
TEST(ApplyRowParameters, EmptyMemberChangesNothing) {
  Outcome run = Apply(2, {});
  EXPECT_EQ(run.slots[Slot::RowTable].data, Expected(2, {}));
  EXPECT_TRUE(run.slots[Slot::RowParameters].converted);
}

// The records name rows 0 and 1, but there is no table, so nothing is written, counted or created.
// The slot is marked converted all the same, which keeps a later pass from applying it to a table
// stored afterwards.
TEST(ApplyRowParameters, MemberBeforeTheRowTableIsNeverApplied) {
  const Bytes prm = Prm({{1, 0, 1}, {2, 1, 2}, {0, 0, 0}});
  Outcome run = Apply(0, prm);
  EXPECT_FALSE(run.slots[Slot::RowTable].filled);
  EXPECT_TRUE(run.slots[Slot::RowTable].data.empty());
  EXPECT_TRUE(run.slots[Slot::RowParameters].converted);
  EXPECT_EQ(run.slots[Slot::RowParameters].data, prm);
  EXPECT_EQ(run.diagnostics.counters().parameterRecords, 0u);
}

}  // namespace
}  // namespace changetocon
