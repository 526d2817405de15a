#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"
#include "Changetocon/pipeline/ConvertMembers.h"
#include "tests/support/LittleEndian.h"

namespace changetocon {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Codes = std::array<std::uint8_t, 8>;  // the eight primary codes of a row, half 0..7

constexpr const char* kMemberName = "knit.CTL";

// Offsets in a converted row, written out so the tests do not lean on the
// code under test for them.
constexpr std::size_t kControlRef = 108;
constexpr std::size_t kControlRefHigh = 114;
constexpr std::size_t kMarkByte = 116;

using testing::Put32;

// --- .CTL member -----------------------------------------------------------

struct Entry {
  std::int32_t odd;
  std::int32_t even;
  std::uint32_t parameter;
  std::uint32_t kind;
};

// A control block: 8 unread bytes, N, 8 unread bytes, then the entries. N is
// the number of entries unless given.
Bytes Block(const std::vector<Entry>& entries, std::optional<std::int32_t> n = std::nullopt) {
  Bytes b(20 + 24 * entries.size(), 0xEE);
  Put32(b, 8, static_cast<std::uint32_t>(n.value_or(static_cast<std::int32_t>(entries.size()))));
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const std::size_t at = 20 + 24 * e;
    Put32(b, at + 0, static_cast<std::uint32_t>(entries[e].odd));
    Put32(b, at + 4, static_cast<std::uint32_t>(entries[e].even));
    Put32(b, at + 8, entries[e].parameter);
    Put32(b, at + 12, entries[e].kind);
  }
  return b;
}

// A member of the given blocks one after the other behind 8 filler bytes, so
// that no block sits at offset 0. offsets[i] is block i's byte offset.
struct ControlMember {
  Bytes bytes;
  std::vector<std::uint32_t> offsets;
};

ControlMember MakeMember(const std::vector<Bytes>& blocks) {
  ControlMember m{Bytes(8, 0xEE), {}};
  for (const Bytes& block : blocks) {
    m.offsets.push_back(static_cast<std::uint32_t>(m.bytes.size()));
    m.bytes.insert(m.bytes.end(), block.begin(), block.end());
  }
  return m;
}

// --- converted row table ---------------------------------------------------

struct RowSpec {
  std::uint32_t block;  // byte offset of the row's block, split as the row table converter does
  Codes codes;
  std::uint8_t byte116 = 0;
};

// Row 0 is a header full of 0xCC; data rows carry 0x5A everywhere the
// converter has no business, their eight primary codes, the split block
// offset and byte 116.
Bytes MakeRowTable(const std::vector<RowSpec>& rows) {
  Bytes table(128 * (rows.size() + 1), 0x5A);
  std::fill(table.begin(), table.begin() + 128, 0xCC);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t row = 128 * (i + 1);
    for (std::size_t half = 0; half < 8; ++half) table[row + 10 * half + 2] = rows[i].codes[half];
    const std::uint16_t ref = static_cast<std::uint16_t>((rows[i].block & 0xFFFF) >> 2);
    table[row + kControlRef] = static_cast<std::uint8_t>(ref);
    table[row + kControlRef + 1] = static_cast<std::uint8_t>(ref >> 8);
    table[row + kControlRefHigh] = static_cast<std::uint8_t>(rows[i].block >> 16);
    table[row + kMarkByte] = rows[i].byte116;
  }
  return table;
}

// The table as the converter must leave row r: ordinal (or 0), high byte 0, byte 116.
void ExpectRow(Bytes& expected, std::size_t r, std::uint16_t ordinal, std::uint8_t byte116) {
  expected[128 * r + kControlRef] = static_cast<std::uint8_t>(ordinal);
  expected[128 * r + kControlRef + 1] = static_cast<std::uint8_t>(ordinal >> 8);
  expected[128 * r + kControlRefHigh] = 0;
  expected[128 * r + kMarkByte] = byte116;
}

struct Outcome {
  MemberSlots slots;
  Diagnostics diagnostics;
  Status status;
  Bytes rows() const { return slots[Slot::RowTable].data.ToVector(); }
  const MemberSlot& control() const { return slots[Slot::ControlTable]; }
};

Outcome Convert(Bytes rowTable, Bytes member) {
  Outcome run;
  MemberSlot& rows = run.slots[Slot::RowTable];
  rows.filled = !rowTable.empty();
  rows.converted = rows.filled;
  rows.memberName = "knit.CNT";
  rows.data = std::move(rowTable);
  StoreMember(run.slots, Slot::ControlTable, kMemberName, std::move(member));
  run.status = ConvertMembers(run.slots, ConvertOptions{}, run.diagnostics);
  return run;
}

// A whole .dst file: the 32-byte header, then the body.
Bytes DstFile(const Bytes& body) {
  Bytes file = {0x4D, 0x48, 0x01, 0x02, 0, 0, 0, 0};
  Put32(file, 4, static_cast<std::uint32_t>(body.size()));
  file.resize(32, 0);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kMarker = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr Codes kSection0Both = {1, 1, 0, 0, 0, 0, 0, 0};
constexpr Codes kFirstHalves = {1, 0, 1, 0, 1, 0, 1, 0};

// Two kind-1 entries: enough for a block to make the file.
const std::vector<Entry> kPair = {{0x0A01, 0x0B01, 0x31, 1}, {0x0A02, 0x0B02, 0x32, 1}};

// --- behaviour ---------------------------------------------------------------

TEST(ConvertControlTable, OddRowKeepsBlockOrderEvenRowReversesEachKind) {
  const std::vector<Entry> abcd = {{0x0101, 0x0201, 0x11, 1},   // A
                                   {0x0102, 0x0202, 0x12, 1},   // B
                                   {0x0103, 0x0203, 0x13, 1},   // C
                                   {0x0104, 0x0204, 0x14, 2}};  // D
  const ControlMember member = MakeMember({Block(abcd), Block(abcd)});
  const Codes sections01 = {1, 2, 3, 4, 0, 0, 0, 0};
  const Bytes table =
      MakeRowTable({{member.offsets[0], sections01, 0x21}, {member.offsets[1], sections01, 0x00}});

  const Outcome run = Convert(table, member.bytes);

  ASSERT_TRUE(run.status.ok());
  const Bytes expected = {
      0x4D, 0x48, 0x01, 0x02, 0x68, 0x00, 0x00, 0x00,  // "MH", 1, 2, body length 104
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      // row 1: odd-row values in block order
      0xFF, 0xFF, 0xFF, 0xFF,
      0x01, 0x01, 0x00, 0x00, 0x00, 0x11,  // A code 0
      0x02, 0x01, 0x00, 0x00, 0x00, 0x12,  // B
      0x03, 0x01, 0x00, 0x00, 0x00, 0x13,  // C
      0x01, 0x01, 0x00, 0x00, 0x01, 0x11,  // A code 1
      0x02, 0x01, 0x00, 0x00, 0x01, 0x12,  // B
      0x03, 0x01, 0x00, 0x00, 0x01, 0x13,  // C
      0x04, 0x01, 0x00, 0x00, 0x02, 0x14,  // D code 2
      0x04, 0x01, 0x00, 0x00, 0x03, 0x14,  // D code 3
      // row 2: even-row values, kind 1 reversed
      0xFF, 0xFF, 0xFF, 0xFF,
      0x03, 0x02, 0x00, 0x00, 0x00, 0x13,  // C code 0
      0x02, 0x02, 0x00, 0x00, 0x00, 0x12,  // B
      0x01, 0x02, 0x00, 0x00, 0x00, 0x11,  // A
      0x03, 0x02, 0x00, 0x00, 0x01, 0x13,  // C code 1
      0x02, 0x02, 0x00, 0x00, 0x01, 0x12,  // B
      0x01, 0x02, 0x00, 0x00, 0x01, 0x11,  // A
      0x04, 0x02, 0x00, 0x00, 0x02, 0x14,  // D code 2
      0x04, 0x02, 0x00, 0x00, 0x03, 0x14,  // D code 3
  };
  EXPECT_EQ(run.control().data, expected);
  EXPECT_TRUE(run.control().filled);
  EXPECT_TRUE(run.control().converted);
  EXPECT_EQ(run.control().memberName, kMemberName);

  // Ordinals 0 and 1, the mark added to byte 116's other bits; nothing else moves.
  Bytes rows = table;
  ExpectRow(rows, 1, 0, 0x31);
  ExpectRow(rows, 2, 1, 0x10);
  EXPECT_EQ(run.rows(), rows);
  EXPECT_EQ(run.diagnostics.counters().controlRecords, 2u);
  EXPECT_TRUE(run.diagnostics.counters().dstProduced);
  EXPECT_TRUE(run.diagnostics.warnings().empty());
}

TEST(ConvertControlTable, ParameterIsEmittedAsItsLowByteWith255AsNinetyNine) {
  struct Case {
    std::uint32_t parameter;
    Bytes record;
  };
  const Case cases[] = {
      {255, {0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x0A, 0, 0, 0, 99, 0x0D, 0x0C, 0, 0, 0, 0x01}},
      {0x1FF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x0A, 0, 0, 0, 0xFF, 0x0D, 0x0C, 0, 0, 0, 0x01}},
      {0x100FF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x0A, 0, 0, 0, 0xFF, 0x0D, 0x0C, 0, 0, 0, 0x01}},
      {254, {0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x0A, 0, 0, 0, 0xFE, 0x0D, 0x0C, 0, 0, 0, 0x01}},
      {0x1234, {0xFF, 0xFF, 0xFF, 0xFF, 0x0B, 0x0A, 0, 0, 0, 0x34, 0x0D, 0x0C, 0, 0, 0, 0x01}},
      // A zero low byte ends the walk at the first slot: nothing of the row is emitted.
      {0, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x100, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    const ControlMember member =
        MakeMember({Block({{0x0A0B, 0x7777, c.parameter, 1}, {0x0C0D, 0x7777, 1, 1}})});
    const Outcome run = Convert(MakeRowTable({{member.offsets[0], {1, 0, 0, 0, 0, 0, 0, 0}}}), member.bytes);
    EXPECT_EQ(run.control().data, DstFile(c.record)) << "parameter " << c.parameter;
  }
}

TEST(ConvertControlTable, ZeroParameterStopsEveryPassButStillCounts) {
  // B stops the walk: neither B nor C (a later kind) is emitted, yet B makes
  // kind 1 appear twice, which alone makes the file.
  const ControlMember member = MakeMember({Block({{0x0001, 0, 5, 1},     // A
                                                  {0x0002, 0, 0x300, 1},  // B
                                                  {0x0003, 0, 6, 2}})});  // C
  const Outcome run = Convert(MakeRowTable({{member.offsets[0], kFirstHalves}}), member.bytes);

  EXPECT_TRUE(run.diagnostics.counters().dstProduced);
  EXPECT_EQ(run.control().data, DstFile({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0, 0, 0x00, 0x05}));
}

TEST(ConvertControlTable, RowWithoutEntriesHasNoRecordButTogglesAlternation) {
  for (const std::int32_t n : {0, -1, INT32_MIN}) {
    const ControlMember member = MakeMember({Block(kPair), Block({{0x0999, 0x0999, 9, 1}}, n)});
    const Bytes table = MakeRowTable({{member.offsets[0], kSection0Both},
                                      {member.offsets[1], kSection0Both, 0x13},
                                      {member.offsets[0], kSection0Both}});
    const Outcome run = Convert(table, member.bytes);

    // Rows 1 and 3 are both odd: odd-row values in block order.
    const Bytes odd = {0xFF, 0xFF, 0xFF, 0xFF,
                       0x01, 0x0A, 0, 0, 0, 0x31, 0x02, 0x0A, 0, 0, 0, 0x32,
                       0x01, 0x0A, 0, 0, 1, 0x31, 0x02, 0x0A, 0, 0, 1, 0x32};
    EXPECT_EQ(run.control().data, DstFile(Cat({odd, odd}))) << "N = " << n;
    Bytes rows = table;
    ExpectRow(rows, 1, 0, 0x10);
    ExpectRow(rows, 2, 0, 0x13);  // no record: reference cleared, byte 116 as it was
    ExpectRow(rows, 3, 1, 0x10);
    EXPECT_EQ(run.rows(), rows) << "N = " << n;
    EXPECT_EQ(run.diagnostics.counters().controlRecords, 2u);
  }
}

TEST(ConvertControlTable, AllZeroPrimaryCodesGiveBareRecordAndAdvanceOrdinal) {
  const ControlMember member = MakeMember({Block(kPair), Block({{0x0001, 0x0203, 7, 1}})});
  const Bytes table = MakeRowTable({{member.offsets[0], {0, 0, 0, 0, 0, 0, 0, 0}},
                                    {member.offsets[1], {5, 0, 0, 0, 0, 0, 0, 0}}});
  const Outcome run = Convert(table, member.bytes);

  // Row 1 emits nothing, yet its block alone sets the output flag.
  EXPECT_EQ(run.control().data,
            DstFile({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03, 0x02, 0, 0, 0x00, 0x07}));
  Bytes rows = table;
  ExpectRow(rows, 1, 0, 0x10);
  ExpectRow(rows, 2, 1, 0x10);
  EXPECT_EQ(run.rows(), rows);
}

TEST(ConvertControlTable, KindFourEntriesMakeTheFileAndReverseInEvenRows) {
  const ControlMember member = MakeMember({Block({}), Block({{0x0101, 0x0201, 0x41, 4},    // W
                                                             {0x0102, 0x0202, 0x42, 4},    // X
                                                             {0x0103, 0x0203, 0x43, 4},    // Y
                                                             {0x0104, 0x0204, 0x44, 4}})});  // Z
  const Bytes table = MakeRowTable({{member.offsets[0], {}}, {member.offsets[1], {0, 0, 0, 0, 0, 0, 9, 9}}});
  const Outcome run = Convert(table, member.bytes);

  EXPECT_EQ(run.control().data, DstFile({0xFF, 0xFF, 0xFF, 0xFF,
                                         0x04, 0x02, 0, 0, 6, 0x44, 0x03, 0x02, 0, 0, 6, 0x43,
                                         0x02, 0x02, 0, 0, 6, 0x42, 0x01, 0x02, 0, 0, 6, 0x41,
                                         0x04, 0x02, 0, 0, 7, 0x44, 0x03, 0x02, 0, 0, 7, 0x43,
                                         0x02, 0x02, 0, 0, 7, 0x42, 0x01, 0x02, 0, 0, 7, 0x41}));
}

TEST(ConvertControlTable, EvenRowRunsStartWhereThePreviousKindEnds) {
  // Kind 1: A, B; kind 2: C (parameter 0), D. Reversed per run, the table
  // is B, A, D, C: row 2 emits B, A for section 0 and D for section 1 before
  // C stops the walk. Row 1 stops at C before reaching D.
  const ControlMember member = MakeMember({Block({{0x0001, 0x0101, 1, 1},     // A
                                                  {0x0002, 0x0102, 2, 1},     // B
                                                  {0x0003, 0x0103, 0, 2},     // C
                                                  {0x0004, 0x0104, 4, 2}})});  // D
  const Bytes table = MakeRowTable({{member.offsets[0], kFirstHalves}, {member.offsets[0], kFirstHalves}});
  const Outcome run = Convert(table, member.bytes);

  EXPECT_EQ(run.control().data,
            DstFile({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0, 0, 0, 1, 0x02, 0x00, 0, 0, 0, 2,
                     0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0, 0, 0, 2, 0x01, 0x01, 0, 0, 0, 1,
                     0x04, 0x01, 0, 0, 2, 4}));
}

TEST(ConvertControlTable, EvenRowReversesRunsByPositionInUngroupedBlock) {
  // Kind 1 twice, kind 2 once, listed A(1), D(2), B(1): the first run is
  // slots 0-1, so A and D trade places and kind 1 still goes out A, B.
  const ControlMember member =
      MakeMember({Block({}), Block({{0, 0x0101, 1, 1}, {0, 0x0104, 4, 2}, {0, 0x0102, 2, 1}})});
  const Bytes table = MakeRowTable({{member.offsets[0], {}}, {member.offsets[1], kFirstHalves}});
  const Outcome run = Convert(table, member.bytes);

  EXPECT_EQ(run.control().data, DstFile({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0, 0, 0, 1,
                                         0x02, 0x01, 0, 0, 0, 2, 0x04, 0x01, 0, 0, 2, 4}));
}

TEST(ConvertControlTable, ValuesKeepTheirLow16Bits) {
  const ControlMember member =
      MakeMember({Block({{-1, 0, 1, 1}, {0x12345, 0, 2, 1}, {0x7FFF8000, 0, 3, 1}})});
  const Outcome run = Convert(MakeRowTable({{member.offsets[0], {1, 0, 0, 0, 0, 0, 0, 0}}}), member.bytes);

  EXPECT_EQ(run.control().data, DstFile({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1,
                                         0x45, 0x23, 0, 0, 0, 2, 0x00, 0x80, 0, 0, 0, 3}));
}

TEST(ConvertControlTable, BlockOffsetAddsHighByteTimes65536) {
  // The row names 0x10004: controlRef 1, controlRefHigh 1. A decoy at 4.
  Bytes bytes(0x10004, 0);
  const Bytes decoy = Block({{0x0D0D, 0, 1, 1}, {0x0D0D, 0, 1, 1}});
  std::copy(decoy.begin(), decoy.end(), bytes.begin() + 4);
  const Bytes real = Block(kPair);
  bytes.insert(bytes.end(), real.begin(), real.end());
  const Bytes table = MakeRowTable({{0x10004, {1, 0, 0, 0, 0, 0, 0, 0}}});
  const Outcome run = Convert(table, bytes);

  EXPECT_EQ(run.control().data,
            DstFile({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x0A, 0, 0, 0, 0x31, 0x02, 0x0A, 0, 0, 0, 0x32}));
  EXPECT_EQ(run.rows()[128 + kControlRefHigh], 0);
}

TEST(ConvertControlTable, NoRepeatedKindDropsTheMemberAndClearsEveryRow) {
  const ControlMember member = MakeMember({Block({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}}),
                                           Block({{5, 5, 5, 1}}), Block({})});
  const Bytes table = MakeRowTable({{member.offsets[0], kFirstHalves, 0x05},
                                    {member.offsets[1], kFirstHalves, 0x00},
                                    {member.offsets[2], kFirstHalves, 0x1F}});
  const Outcome run = Convert(table, member.bytes);

  ASSERT_TRUE(run.status.ok());
  EXPECT_FALSE(run.control().filled);
  EXPECT_FALSE(run.control().converted);
  EXPECT_TRUE(run.control().data.empty());
  Bytes rows = table;
  ExpectRow(rows, 1, 0, 0x05);
  ExpectRow(rows, 2, 0, 0x00);  // had ordinal 1 while the rows were walked
  ExpectRow(rows, 3, 0, 0x0F);  // a mark it came with is cleared too
  EXPECT_EQ(run.rows(), rows);
  EXPECT_EQ(run.diagnostics.counters().controlRecords, 0u);
  EXPECT_FALSE(run.diagnostics.counters().dstProduced);
}

TEST(ConvertControlTable, TableWithoutDataRowsDropsTheMember) {
  const ControlMember member = MakeMember({Block(kPair)});
  for (const Bytes& table : {Bytes{}, MakeRowTable({})}) {
    const Outcome run = Convert(table, member.bytes);
    ASSERT_TRUE(run.status.ok());
    EXPECT_FALSE(run.control().filled);
    EXPECT_TRUE(run.control().data.empty());
    EXPECT_EQ(run.rows(), table);
    EXPECT_TRUE(run.diagnostics.warnings().empty());
  }
}

// --- bounds --------------------------------------------------------------------

TEST(ConvertControlTable, BlockHeadOutsideMemberCountsAsNoEntries) {
  // 8 filler + 68-byte block + 12 zero bytes: a head at 76 just fits and reads N = 0.
  ControlMember member = MakeMember({Block(kPair)});
  member.bytes.resize(member.bytes.size() + 12, 0);
  ASSERT_EQ(member.bytes.size(), 88u);
  struct Case {
    std::uint32_t block;
    bool outside;
  };
  for (const Case c : {Case{76, false}, Case{80, true}, Case{88, true}, Case{0xFFFFFC, true}}) {
    const Bytes table = MakeRowTable({{member.offsets[0], kSection0Both}, {c.block, kSection0Both, 0x02}});
    const Outcome run = Convert(table, member.bytes);

    EXPECT_EQ(run.diagnostics.counters().controlRecords, 1u) << c.block;
    Bytes rows = table;
    ExpectRow(rows, 1, 0, 0x10);
    ExpectRow(rows, 2, 0, 0x02);
    EXPECT_EQ(run.rows(), rows) << c.block;
    if (c.outside) {
      ASSERT_EQ(run.diagnostics.warnings().size(), 1u) << c.block;
      const Warning& w = run.diagnostics.warnings()[0];
      EXPECT_EQ(w.kind, WarningKind::ControlBlockOutside);
      EXPECT_EQ(w.member, kMemberName);
      EXPECT_EQ(w.row, 2u);
    } else {
      EXPECT_TRUE(run.diagnostics.warnings().empty()) << c.block;
    }
  }
}

TEST(ConvertControlTable, EntriesPastMemberEndAreNotRead) {
  // N says 3; the member ends 10 bytes into the third entry.
  Bytes bytes = Block({kPair[0], kPair[1], {0x0A03, 0x0B03, 0x33, 1}});
  bytes.resize(bytes.size() - 14);
  const Outcome run = Convert(MakeRowTable({{0, {1, 0, 0, 0, 0, 0, 0, 0}}}), bytes);

  EXPECT_EQ(run.control().data,
            DstFile({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x0A, 0, 0, 0, 0x31, 0x02, 0x0A, 0, 0, 0, 0x32}));
  ASSERT_EQ(run.diagnostics.warnings().size(), 1u);
  EXPECT_EQ(run.diagnostics.warnings()[0].kind, WarningKind::ControlEntriesTruncated);
  EXPECT_EQ(run.diagnostics.warnings()[0].member, kMemberName);
  EXPECT_EQ(run.diagnostics.warnings()[0].row, 1u);
}

TEST(ConvertControlTable, EntriesBeyondTheWorkingTableAreNotRead) {
  struct Case {
    std::size_t kindOne;  // kind-1 entries, values 1, 2, ...
    std::size_t others;   // then entries of kind 0
    bool truncated;
  };
  for (const Case c : {Case{106, 0, false}, Case{108, 0, true}, Case{106, 2, false}}) {
    std::vector<Entry> entries;
    for (std::size_t i = 1; i <= c.kindOne; ++i) entries.push_back({static_cast<std::int32_t>(i), 0, 1, 1});
    for (std::size_t i = 0; i < c.others; ++i) entries.push_back({0x7777, 0, 1, 0});
    const Outcome run = Convert(MakeRowTable({{0, {1, 0, 0, 0, 0, 0, 0, 0}}}), Block(entries));

    Bytes record = kMarker;
    for (std::uint8_t i = 1; i <= 106; ++i) record.insert(record.end(), {i, 0, 0, 0, 0, 1});
    EXPECT_EQ(run.control().data, DstFile(record)) << c.kindOne << "+" << c.others;
    if (c.truncated) {
      ASSERT_EQ(run.diagnostics.warnings().size(), 1u);
      EXPECT_EQ(run.diagnostics.warnings()[0].kind, WarningKind::ControlEntriesTruncated);
      EXPECT_EQ(run.diagnostics.warnings()[0].row, 1u);
    } else {
      EXPECT_TRUE(run.diagnostics.warnings().empty()) << c.kindOne << "+" << c.others;
    }
  }
}

TEST(ConvertControlTable, OtherKindsTakeNoSlotAndAreNotCounted) {
  // One kind-1 entry beside an entry of another kind: only one of kind 1,
  // so no file, whatever the other kind is.
  for (const std::uint32_t kind : {0u, 5u, 0xFFFFFFFFu}) {
    const ControlMember member = MakeMember({Block({{1, 1, 1, 1}, {2, 2, 2, kind}})});
    const Outcome run = Convert(MakeRowTable({{member.offsets[0], kFirstHalves}}), member.bytes);
    EXPECT_FALSE(run.control().filled) << "kind " << kind;
    EXPECT_FALSE(run.diagnostics.counters().dstProduced) << "kind " << kind;
  }
}

TEST(ConvertControlTable, OtherKindsDoNotShiftTheEvenRowRuns) {
  // D(2), X(7), E(2) in an even row: kind 2's run is the two filled slots,
  // reversed to E, D.
  const ControlMember member =
      MakeMember({Block({}), Block({{0, 0x0D, 1, 2}, {0, 0x99, 9, 7}, {0, 0x0E, 2, 2}})});
  const Bytes table = MakeRowTable({{member.offsets[0], {}}, {member.offsets[1], {0, 0, 1, 0, 0, 0, 0, 0}}});
  const Outcome run = Convert(table, member.bytes);

  EXPECT_EQ(run.control().data,
            DstFile({0xFF, 0xFF, 0xFF, 0xFF, 0x0E, 0x00, 0, 0, 2, 2, 0x0D, 0x00, 0, 0, 2, 1}));
}

TEST(ConvertControlTable, OutputGrowsPastTheMemberLength) {
  // Six rows share one 68-byte block: 32 + 6 * 28 bytes from a 76-byte member.
  const ControlMember member = MakeMember({Block(kPair)});
  std::vector<RowSpec> rows(6, RowSpec{member.offsets[0], kSection0Both});
  const Outcome run = Convert(MakeRowTable(rows), member.bytes);

  const Bytes odd = {0xFF, 0xFF, 0xFF, 0xFF,
                     0x01, 0x0A, 0, 0, 0, 0x31, 0x02, 0x0A, 0, 0, 0, 0x32,
                     0x01, 0x0A, 0, 0, 1, 0x31, 0x02, 0x0A, 0, 0, 1, 0x32};
  const Bytes even = {0xFF, 0xFF, 0xFF, 0xFF,
                      0x02, 0x0B, 0, 0, 0, 0x32, 0x01, 0x0B, 0, 0, 0, 0x31,
                      0x02, 0x0B, 0, 0, 1, 0x32, 0x01, 0x0B, 0, 0, 1, 0x31};
  EXPECT_EQ(run.control().data, DstFile(Cat({odd, even, odd, even, odd, even})));
  EXPECT_EQ(run.control().data.size(), 200u);
  EXPECT_EQ(run.diagnostics.counters().controlRecords, 6u);
}

TEST(ConvertControlTable, MemberShorterThanTheHeaderIsDropped) {
  // 16 bytes: the block head is there (N = 2), its entries are not.
  Bytes bytes(16, 0);
  Put32(bytes, 8, 2);
  const Bytes table = MakeRowTable({{0, kSection0Both, 0x01}});
  const Outcome run = Convert(table, bytes);

  ASSERT_TRUE(run.status.ok());
  EXPECT_FALSE(run.control().filled);
  Bytes rows = table;
  ExpectRow(rows, 1, 0, 0x01);
  EXPECT_EQ(run.rows(), rows);
  ASSERT_EQ(run.diagnostics.warnings().size(), 1u);
  EXPECT_EQ(run.diagnostics.warnings()[0].kind, WarningKind::ControlEntriesTruncated);
  EXPECT_EQ(run.diagnostics.warnings()[0].member, kMemberName);  // named, though the slot was emptied
}

}  // namespace
}  // namespace changetocon
