// Yarn carrier merge: ".YAR" blocks patched into the converted row table.
// Offsets are spelled out as numbers here, not taken from the converter's
// constants, so that a wrong constant there shows up as a failing byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/pipeline/ConvertMembers.h"

namespace changetocon {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Changes = std::vector<std::pair<std::size_t, std::uint8_t>>;

constexpr std::size_t kRowSize = 128;
constexpr std::size_t kYarnRefLow = 113;
constexpr std::size_t kYarnRefHigh = 117;
constexpr std::size_t kCarrierMarker = 121;
constexpr std::size_t kCarrierBytes[] = {5,  9,  15, 19, 25, 29, 35, 39,
                                         45, 49, 55, 59, 65, 69, 75, 79};
constexpr std::size_t kMaskBytes[] = {80, 81, 83, 84, 86, 87, 89, 90};
constexpr std::uint8_t kFiller = 0xA5;  // bytes the merge must leave alone
constexpr std::uint8_t kUnread = 0xEE;  // ".YAR" bytes the merge does not read

constexpr std::uint16_t Carrier(int number) { return static_cast<std::uint16_t>(1u << (number - 1)); }

// A data row as the row table converter leaves it: carrier bytes, carrier
// masks and marker zero, the yarn reference set, every other byte a filler.
Bytes DataRow(std::uint16_t yarnOffset) {
  Bytes row(kRowSize, kFiller);
  for (std::size_t b : kCarrierBytes) row[b] = 0;
  for (std::size_t b : kMaskBytes) row[b] = 0;
  row[kCarrierMarker] = 0;
  row[kYarnRefLow] = static_cast<std::uint8_t>(yarnOffset);
  row[kYarnRefHigh] = static_cast<std::uint8_t>(yarnOffset >> 8);
  return row;
}

// A header row whose bytes 113 and 117 would point at a real block if the
// header were taken for a data row.
Bytes HeaderRow() {
  Bytes row(kRowSize);
  for (std::size_t i = 0; i < kRowSize; ++i) row[i] = static_cast<std::uint8_t>(i * 7 + 1);
  row[kYarnRefLow] = 4;
  row[kYarnRefHigh] = 0;
  return row;
}

Bytes Table(const std::vector<Bytes>& dataRows) {
  Bytes table = HeaderRow();
  for (const Bytes& row : dataRows) table.insert(table.end(), row.begin(), row.end());
  return table;
}

struct Entry {
  std::uint8_t list;
  std::uint16_t mask;
  std::uint16_t key;
};

// A YarnBlock: bytes 0, 1, 3 unread, byte 2 the entry count, then 10-byte
// entries: list, mask (LE), 3 unread, key (LE), 2 unread.
Bytes Block(const std::vector<Entry>& entries, std::optional<std::uint8_t> count = std::nullopt) {
  Bytes block = {kUnread, kUnread, count.value_or(static_cast<std::uint8_t>(entries.size())), kUnread};
  for (const Entry& e : entries) {
    const Bytes bytes = {e.list,  static_cast<std::uint8_t>(e.mask), static_cast<std::uint8_t>(e.mask >> 8),
                         kUnread, kUnread, kUnread, static_cast<std::uint8_t>(e.key),
                         static_cast<std::uint8_t>(e.key >> 8), kUnread, kUnread};
    block.insert(block.end(), bytes.begin(), bytes.end());
  }
  return block;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct MergeResult {
  MemberSlots slots;
  Diagnostics diagnostics;
  Bytes table() const { return slots[Slot::RowTable].data.ToVector(); }
  Bytes Row(std::size_t r) const {
    const Bytes rows = table();
    return Bytes(rows.begin() + r * kRowSize, rows.begin() + (r + 1) * kRowSize);
  }
};

MergeResult Merge(const Bytes& table, const Bytes& yar) {
  MergeResult result;
  MemberSlot& rows = result.slots[Slot::RowTable];
  rows.filled = true;
  rows.converted = true;
  rows.memberName = "a.CNT";
  rows.data = table;
  StoreMember(result.slots, Slot::YarnCarriers, "a.YAR", yar);
  EXPECT_TRUE(ConvertMembers(result.slots, ConvertOptions{}, result.diagnostics).ok());
  const MemberSlot& yarn = result.slots[Slot::YarnCarriers];
  EXPECT_EQ(yarn.data, yar) << "the .YAR member is written out as stored";
  EXPECT_TRUE(yarn.converted);
  return result;
}

// `before` with its yarn reference cleared and `changes` applied.
Bytes Expected(Bytes before, const Changes& changes) {
  before[kYarnRefLow] = 0;
  before[kYarnRefHigh] = 0;
  for (const auto& [offset, value] : changes) before[offset] = value;
  return before;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
  if (actual.size() != expected.size()) {
    return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();
  }
  std::string differences;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      differences += " byte " + std::to_string(i) + ": " + Hex(actual[i]) + " expected " + Hex(expected[i]) + ";";
    }
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
}

std::vector<std::pair<WarningKind, std::optional<std::uint32_t>>> Warnings(const MergeResult& result) {
  std::vector<std::pair<WarningKind, std::optional<std::uint32_t>>> warnings;
  for (const Warning& w : result.diagnostics.warnings()) {
    EXPECT_EQ(w.member, "a.YAR");
    warnings.emplace_back(w.kind, w.row);
  }
  return warnings;
}

TEST(ReverseBitOrder, MirrorsBitsOfTheByte) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {0x00, 0x00}, {0x01, 0x80}, {0x80, 0x01}, {0x14, 0x28}, {0x03, 0xC0},
      {0x0F, 0xF0}, {0xA0, 0x05}, {0x2E, 0x74}, {0xFF, 0xFF}, {0x42, 0x42},
  };
  for (const auto& [in, out] : cases) {
    std::uint8_t value = in;
    ReverseBitOrder(value);
    EXPECT_EQ(value, out) << Hex(in);
  }
}

TEST(LowestSetBitNumber, IsOneBasedIndexOfLowestSetBit) {
  const std::pair<std::uint8_t, int> cases[] = {
      {0x00, 0}, {0x01, 1}, {0x02, 2}, {0x14, 3}, {0x60, 6}, {0x80, 8}, {0xFF, 1}, {0xC0, 7},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(LowestSetBitNumber(in), out) << Hex(in);
}

// One block at offset 4 of the member, merged into row `row`; the rows
// before it point at an empty block at offset 0, so they leave the carried
// bit number at 0.
struct MergeCase {
  const char* name;
  std::uint32_t row;
  std::vector<Entry> entries;
  Changes changes;
};

TEST(MergeYarnCarriers, WritesCarrierBytesMasksAndMarker) {
  const MergeCase cases[] = {
      {"one slot in each of lists 1-3: masks only, although carrier 1 set the marker", 1,
       {{1, Carrier(3), 1}, {2, Carrier(5), 1}, {3, Carrier(1), 1}},
       {{81, 0x20}, {84, 0x08}, {87, 0x80}}},
      {"two slots, odd row, ascending keys stay in order", 1,
       {{1, Carrier(3), 10}, {1, Carrier(5), 20}},
       {{5, 0x02}, {15, 0x04}, {81, 0x28}, {121, 0x80}}},
      {"two slots, even row, ascending keys are reversed", 2,
       {{1, Carrier(3), 10}, {1, Carrier(5), 20}},
       {{5, 0x04}, {15, 0x02}, {81, 0x28}, {121, 0x80}}},
      {"list 2 carrier 1 marks slot 1 plus 8", 1,
       {{2, Carrier(1), 5}, {2, Carrier(2), 6}},
       {{9, 0x00}, {19, 0x01}, {84, 0xC0}, {121, 0x89}}},
      {"carrier 9 from the upper byte sets the marker", 1,
       {{1, 0x0100, 1}, {1, 0x0200, 2}},
       {{5, 0x08}, {15, 0x09}, {80, 0xC0}, {121, 0x81}}},
      {"list 3 marks slot plus 17", 1,
       {{3, Carrier(2), 1}, {3, 0x0100, 2}},
       {{45, 0x01}, {55, 0x08}, {86, 0x80}, {87, 0x40}, {121, 0x93}}},
      {"list 3 entries with equal keys share a slot", 1,
       {{3, Carrier(3), 7}, {3, Carrier(7), 7}, {3, Carrier(4), 9}},
       {{45, 0x62}, {55, 0x03}, {87, 0x32}, {121, 0x80}}},
      {"a third entry with the key replaces the second carrier, never the first", 1,
       {{1, Carrier(2), 1}, {1, Carrier(4), 1}, {1, Carrier(6), 1}, {1, Carrier(3), 2}},
       {{5, 0x51}, {15, 0x02}, {81, 0x74}, {121, 0x80}}},
      {"one list out of order reverses every list", 1,
       {{1, Carrier(1), 20}, {1, Carrier(2), 10}, {2, Carrier(3), 1}, {2, Carrier(4), 2}},
       {{5, 0x01}, {15, 0x00}, {9, 0x03}, {19, 0x02}, {81, 0xC0}, {84, 0x30}, {121, 0x81}}},
      {"equal first keys never reverse, odd row", 1,
       {{1, Carrier(2), 0}, {1, 0, 0}},
       {{5, 0x01}, {81, 0x40}, {121, 0x80}}},
      {"equal first keys never reverse, even row", 2,
       {{1, Carrier(2), 0}, {1, 0, 0}},
       {{5, 0x01}, {81, 0x40}, {121, 0x80}}},
      {"an empty entry's slot has key 0 whatever its file key, odd row", 1,
       {{1, 0, 99}, {1, Carrier(3), 5}},
       {{15, 0x02}, {81, 0x20}, {121, 0x80}}},
      {"an empty entry's key 0 takes part in the order test, even row", 2,
       {{1, 0, 99}, {1, Carrier(3), 5}},
       {{5, 0x02}, {81, 0x20}, {121, 0x80}}},
      {"an empty slot joined under key 0 gets only the high nibble", 1,
       {{1, 0, 0}, {1, Carrier(7), 0}, {1, Carrier(3), 5}},
       {{5, 0x60}, {15, 0x02}, {81, 0x22}, {121, 0x80}}},
      {"an empty entry after carrier 1 sets the marker; a joining carrier 6 does not", 2,
       {{1, Carrier(1), 1}, {1, 0, 0}, {1, Carrier(6), 0}},
       {{5, 0x00}, {15, 0x50}, {81, 0x84}, {121, 0x82}}},
      {"the marker takes the slot count before a joining entry", 1,
       {{1, Carrier(2), 1}, {1, Carrier(3), 2}, {1, Carrier(1), 2}},
       {{5, 0x01}, {15, 0x02}, {81, 0xE0}, {121, 0x83}}},
      {"lowest carrier of a mask; a later list 4 entry decides the marker", 1,
       {{1, 0x0014, 10}, {1, 0x0300, 20}, {4, 0x8001, 3}},
       {{5, 0x02}, {15, 0x08}, {80, 0xC0}, {81, 0x28}, {89, 0x01}, {90, 0x80}, {121, 0x81}}},
      {"one carrier byte layout for every list: list 2 single slot {2, 12}", 1,
       {{1, Carrier(3), 1}, {1, Carrier(4), 2}, {2, Carrier(2), 7}, {2, Carrier(12), 7}},
       {{5, 0x02}, {15, 0x03}, {9, 0xB1}, {81, 0x30}, {83, 0x10}, {84, 0x40}, {121, 0x80}}},
      {"list 3 writes on top of list 1 slots 4 and 5", 1,
       {{1, Carrier(1), 1}, {1, Carrier(2), 2}, {1, Carrier(3), 3}, {1, Carrier(4), 4},
        {1, Carrier(5), 5}, {1, Carrier(6), 6}, {3, 0, 0}, {3, 0x8000, 0}, {3, Carrier(8), 1}},
       {{5, 0x00}, {15, 0x01}, {25, 0x02}, {35, 0x03}, {45, 0xF4}, {55, 0x07},
        {81, 0xFC}, {86, 0x01}, {87, 0x01}, {121, 0x81}}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes yar = Concat(Block({}), Block(c.entries));
    std::vector<Bytes> rows;
    for (std::uint32_t r = 1; r < c.row; ++r) rows.push_back(DataRow(0));
    rows.push_back(DataRow(4));
    const MergeResult result = Merge(Table(rows), yar);

    EXPECT_TRUE(SameBytes(result.Row(0), HeaderRow()));
    for (std::uint32_t r = 1; r < c.row; ++r) EXPECT_TRUE(SameBytes(result.Row(r), Expected(DataRow(0), {})));
    EXPECT_TRUE(SameBytes(result.Row(c.row), Expected(DataRow(4), c.changes)));
    bool marked = false;
    for (const auto& change : c.changes) marked = marked || change.first == kCarrierMarker;
    EXPECT_EQ(result.diagnostics.counters().yarnRows, marked ? 1u : 0u);
    EXPECT_TRUE(result.diagnostics.warnings().empty());
  }
}

TEST(MergeYarnCarriers, FirstCarrierReplacesWholeCarrierByte) {
  // Carrier bytes that already hold something: a first carrier overwrites,
  // a second carrier alone is ORed in, a slot without carriers leaves it.
  Bytes row = DataRow(0);
  for (std::size_t b : kCarrierBytes) row[b] = 0x0A;
  const Bytes yar = Block({{1, Carrier(3), 1}, {1, 0, 0}, {1, Carrier(6), 0}, {1, 0, 0},
                           {2, Carrier(2), 7}, {2, Carrier(12), 7}});
  const MergeResult result = Merge(Table({row}), yar);
  // List 1: {3} key 1, {-, 6} key 0, empty key 0: odd row, 1 > 0, so reversed.
  EXPECT_TRUE(SameBytes(result.Row(1),
                        Expected(row, {{5, 0x0A}, {15, 0x5A}, {25, 0x02}, {9, 0xB1},
                                       {81, 0x24}, {83, 0x10}, {84, 0x40}, {121, 0x80}})));
}

TEST(MergeYarnCarriers, LeavesEmptyOrHeaderOnlyTableAlone) {
  const Bytes yar = Block({{1, Carrier(3), 10}, {1, Carrier(5), 20}});
  Bytes headerAndPart = HeaderRow();  // a partial row after the header is not a row
  headerAndPart.resize(kRowSize + 100, 0);
  const Bytes tables[] = {{}, HeaderRow(), headerAndPart};
  for (const Bytes& table : tables) {
    SCOPED_TRACE(table.size());
    const MergeResult result = Merge(table, yar);
    EXPECT_TRUE(SameBytes(result.table(), table));
    EXPECT_EQ(result.diagnostics.counters().yarnRows, 0u);
    EXPECT_TRUE(result.diagnostics.warnings().empty());
  }
}

TEST(MergeYarnCarriers, BlockWithoutEntriesClearsReferenceAndMasksOnly) {
  // Several rows share the empty block at offset 0.
  Bytes row = DataRow(0);
  for (std::size_t b : kMaskBytes) row[b] = 0xFF;
  for (std::size_t b : kCarrierBytes) row[b] = 0x33;
  row[kCarrierMarker] = 0x7F;
  const MergeResult result = Merge(Table({row, row}), Block({}));
  Changes masksCleared;
  for (std::size_t b : kMaskBytes) masksCleared.emplace_back(b, 0);
  EXPECT_TRUE(SameBytes(result.Row(0), HeaderRow()));
  EXPECT_TRUE(SameBytes(result.Row(1), Expected(row, masksCleared)));
  EXPECT_TRUE(SameBytes(result.Row(2), Expected(row, masksCleared)));
}

TEST(MergeYarnCarriers, BlockOffsetUsesHighReferenceByte) {
  // Block at 0x0105: the low byte alone would point into the zero padding.
  const Bytes yar = Concat(Bytes(0x105, 0), Block({{1, Carrier(3), 10}, {1, Carrier(5), 20}}));
  const MergeResult result = Merge(Table({DataRow(0x0105)}), yar);
  EXPECT_TRUE(SameBytes(result.Row(1),
                        Expected(DataRow(0x0105), {{5, 0x02}, {15, 0x04}, {81, 0x28}, {121, 0x80}})));
}

TEST(MergeYarnCarriers, LastBitNumberCarriesOverIntoNextRow) {
  // Row 1 ends with carrier 1; row 2 opens with an empty entry, which sets
  // the marker from that carried-over bit number.
  const Bytes first = Block({{1, Carrier(1), 1}});
  const Bytes second = Block({{1, 0, 0}, {1, Carrier(3), 5}});
  const Bytes yar = Concat(first, second);
  const auto secondOffset = static_cast<std::uint16_t>(first.size());
  const MergeResult result = Merge(Table({DataRow(0), DataRow(secondOffset)}), yar);
  EXPECT_TRUE(SameBytes(result.Row(1), Expected(DataRow(0), {{81, 0x80}})));
  // Even row, keys 0 < 5: reversed, so {3} lands in slot 0.
  EXPECT_TRUE(SameBytes(result.Row(2), Expected(DataRow(secondOffset), {{5, 0x02}, {81, 0x20}, {121, 0x81}})));
  EXPECT_EQ(result.diagnostics.counters().yarnRows, 1u);
}

TEST(MergeYarnCarriers, CountsRowsThatGetCarrierBytes) {
  const Bytes twoSlots = Block({{2, Carrier(3), 1}, {2, Carrier(4), 2}});
  const Bytes oneSlot = Block({{1, Carrier(3), 1}, {4, Carrier(4), 1}, {4, Carrier(6), 2}});
  const Bytes yar = Concat(Concat(twoSlots, oneSlot), Block({}));
  const auto one = static_cast<std::uint16_t>(twoSlots.size());
  const auto none = static_cast<std::uint16_t>(twoSlots.size() + oneSlot.size());
  const MergeResult result = Merge(Table({DataRow(0), DataRow(one), DataRow(none), DataRow(0)}), yar);
  EXPECT_EQ(result.diagnostics.counters().yarnRows, 2u);
  // List 4 with two slots gives no carrier bytes and no marker.
  EXPECT_TRUE(SameBytes(result.Row(2), Expected(DataRow(one), {{81, 0x20}, {90, 0x14}})));
}

TEST(MergeYarnCarriers, BlockHeaderOutsideMemberReadsAsNoEntries) {
  const Bytes yar = Block({{1, Carrier(3), 1}, {1, Carrier(5), 2}});  // 24 bytes
  Bytes row = DataRow(0);
  for (std::size_t b : kMaskBytes) row[b] = 0xFF;
  row[kCarrierMarker] = 0x7F;
  const std::uint16_t offsets[] = {21, 24, 0xFFFF};  // header cut, at the end, far out
  std::vector<Bytes> rows;
  for (std::uint16_t offset : offsets) {
    rows.push_back(row);
    rows.back()[kYarnRefLow] = static_cast<std::uint8_t>(offset);
    rows.back()[kYarnRefHigh] = static_cast<std::uint8_t>(offset >> 8);
  }
  const MergeResult result = Merge(Table(rows), yar);
  Changes masksCleared;
  for (std::size_t b : kMaskBytes) masksCleared.emplace_back(b, 0);
  for (std::size_t r = 1; r <= rows.size(); ++r) {
    EXPECT_TRUE(SameBytes(result.Row(r), Expected(rows[r - 1], masksCleared))) << "row " << r;
  }
  const decltype(Warnings(result)) expected = {{WarningKind::YarnBlockOutside, 1},
                                               {WarningKind::YarnBlockOutside, 2},
                                               {WarningKind::YarnBlockOutside, 3}};
  EXPECT_EQ(Warnings(result), expected);
  EXPECT_EQ(result.diagnostics.counters().yarnRows, 0u);
}

TEST(MergeYarnCarriers, EntriesPastMemberEndAreCutOffOnce) {
  // Four entries declared; the member ends inside the third: its list,
  // mask and key are there, its last byte is not.
  Bytes yar = Block({{1, Carrier(3), 10}, {1, Carrier(5), 20}, {1, Carrier(1), 30}, {1, Carrier(2), 40}});
  yar.resize(4 + 10 + 10 + 9);
  const MergeResult result = Merge(Table({DataRow(0)}), yar);
  EXPECT_TRUE(SameBytes(result.Row(1), Expected(DataRow(0), {{5, 0x02}, {15, 0x04}, {81, 0x28}, {121, 0x80}})));
  const decltype(Warnings(result)) expected = {{WarningKind::YarnEntriesTruncated, 1}};
  EXPECT_EQ(Warnings(result), expected);
}

TEST(MergeYarnCarriers, BlockHeaderAtMemberEndWithEntriesDeclaredIsTruncated) {
  // The header's four bytes are the member's last: no entry can be read.
  const Bytes yar = Concat(Block({{1, Carrier(3), 10}, {1, Carrier(5), 20}}), {kUnread, kUnread, 2, kUnread});
  const MergeResult result = Merge(Table({DataRow(24)}), yar);
  EXPECT_TRUE(SameBytes(result.Row(1), Expected(DataRow(24), {})));
  const decltype(Warnings(result)) expected = {{WarningKind::YarnEntriesTruncated, 1}};
  EXPECT_EQ(Warnings(result), expected);
}

TEST(MergeYarnCarriers, EntryWithBadListNumberIsSkippedWhole) {
  // The bad entry would otherwise add carriers 2 and 9 to some mask and
  // move the carried bit number off 1 before the empty entry.
  for (const std::uint8_t badList : {std::uint8_t{0}, std::uint8_t{5}, std::uint8_t{255}}) {
    SCOPED_TRACE(static_cast<int>(badList));
    const Bytes yar = Block({{1, Carrier(1), 1}, {badList, 0x0102, 1}, {1, 0, 0}, {1, Carrier(3), 2}});
    const MergeResult result = Merge(Table({DataRow(0)}), yar);
    // Slots {1} key 1, empty key 0, {3} key 2; odd row, 1 > 0: reversed.
    EXPECT_TRUE(SameBytes(result.Row(1), Expected(DataRow(0), {{5, 0x02}, {25, 0x00}, {81, 0xA0}, {121, 0x82}})));
    const decltype(Warnings(result)) expected = {{WarningKind::YarnEntrySkipped, 1}};
    EXPECT_EQ(Warnings(result), expected);
  }
}

TEST(MergeYarnCarriers, EntryThatWouldOpenSeventeenthSlotIsSkipped) {
  // Sixteen slots in list 2 (carriers 1-8 twice); then a new key with
  // carrier 16 and an empty entry (under an existing key), both skipped; then an entry that joins
  // slot 2, which needs no new slot and is taken.
  std::vector<Entry> entries;
  for (int s = 0; s < 16; ++s) {
    entries.push_back({2, Carrier(s % 8 + 1), static_cast<std::uint16_t>(s + 1)});
  }
  entries.push_back({2, 0x8000, 100});
  entries.push_back({2, 0, 3});  // an empty entry opens a slot whatever its key
  entries.push_back({2, Carrier(7), 3});
  const Bytes block = Block(entries);
  const auto emptyBlock = static_cast<std::uint16_t>(block.size());
  const MergeResult result = Merge(Table({DataRow(0), DataRow(emptyBlock)}), Concat(block, Block({})));
  Changes changes;
  for (std::size_t p = 0; p < 8; ++p) changes.emplace_back(10 * p + 9, static_cast<std::uint8_t>(p));
  changes.emplace_back(29, 0x62);
  changes.emplace_back(83, 0x00);  // carrier 16 never reached the mask
  changes.emplace_back(84, 0xFF);
  changes.emplace_back(121, 0x91);  // carrier 1 in slot 8: 8 + 1 + 8
  EXPECT_TRUE(SameBytes(result.Row(1), Expected(DataRow(0), changes)));
  EXPECT_TRUE(SameBytes(result.Row(2), Expected(DataRow(emptyBlock), {})));
  const decltype(Warnings(result)) expected = {{WarningKind::YarnEntrySkipped, 1},
                                               {WarningKind::YarnEntrySkipped, 1}};
  EXPECT_EQ(Warnings(result), expected);
}

TEST(MergeYarnCarriers, SlotsBeyondRowPlacesAreNotWritten) {
  // Ten slots in one list (keys ascending, carriers 1-8 then 1-2). Lists 1
  // and 2 have eight places, list 3 four; the rest would land on other
  // fields of the row (85, 95, 99, ...) or in the next row.
  struct Case {
    std::uint8_t list;
    Changes changes;
  };
  const Case cases[] = {
      {1, {{5, 0}, {15, 1}, {25, 2}, {35, 3}, {45, 4}, {55, 5}, {65, 6}, {75, 7}, {81, 0xFF}, {121, 0x89}}},
      {2, {{9, 0}, {19, 1}, {29, 2}, {39, 3}, {49, 4}, {59, 5}, {69, 6}, {79, 7}, {84, 0xFF}, {121, 0x91}}},
      {3, {{45, 0}, {55, 1}, {65, 2}, {75, 3}, {87, 0xFF}, {121, 0x9A}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.list));
    std::vector<Entry> entries;
    for (int s = 0; s < 10; ++s) entries.push_back({c.list, Carrier(s % 8 + 1), static_cast<std::uint16_t>(s + 1)});
    const Bytes yar = Concat(Block({}), Block(entries));
    const MergeResult result = Merge(Table({DataRow(4), DataRow(0)}), yar);
    EXPECT_TRUE(SameBytes(result.Row(1), Expected(DataRow(4), c.changes)));
    EXPECT_TRUE(SameBytes(result.Row(2), Expected(DataRow(0), {})));
    EXPECT_TRUE(result.diagnostics.warnings().empty());
  }
}

TEST(MergeYarnCarriers, HeaderRowIsNeverTouched) {
  // The header's bytes 113/117 point at offset 4, a block with two slots.
  const Bytes yar = Concat(Block({}), Block({{1, Carrier(3), 10}, {1, Carrier(5), 20}}));
  const MergeResult result = Merge(Table({DataRow(0)}), yar);
  EXPECT_TRUE(SameBytes(result.Row(0), HeaderRow()));
  EXPECT_TRUE(SameBytes(result.Row(1), Expected(DataRow(0), {})));
  EXPECT_EQ(result.diagnostics.counters().yarnRows, 0u);
}

}  // namespace
}  // namespace changetocon
