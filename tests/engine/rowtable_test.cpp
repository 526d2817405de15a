/*
 * Checks how a table of 128-byte source rows is turned into converted rows, first step by step and
 * then as a whole. MapRowCode, BitNumberToMask, FixSectionCodes, CopySections and ConvertRowTail
 * are called directly on bytes or single rows; the table tests go through ConvertMembers, apart
 * from the in-place test, which calls ConvertRowTable itself. PutHalf and GetHalf treat bytes 0-79
 * of a row as eight 10-byte halves, while SourceTailRow and kConvertedTail are the shared input
 * and expected result for bytes 80-127. The first row is built anew as a header, and the rows
 * after it are converted from the source row at the same index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/pipeline/ConvertMembers.h"
#include "tests/support/LittleEndian.h"

namespace changetocon {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Get16;
using testing::Put16;

constexpr const char* kMemberName = "knit.CNT";
constexpr std::size_t kRow = 128;

// Row layout, written out here so the tests do not take it from the code
// under test. Half h (0..7) starts at 10 * h; section s is halves 2s, 2s+1.
constexpr std::size_t kWord = 0;
// After the two-byte word come a code, a two-byte mask and a carrier byte for the primary, then
// the same for the secondary: 2 + 4 + 4 = 10 bytes.
constexpr std::size_t kPrimaryCode = 2;
constexpr std::size_t kPrimaryMask = 3;
constexpr std::size_t kPrimaryCarrier = 5;
constexpr std::size_t kSecondaryCode = 6;
constexpr std::size_t kSecondaryMask = 7;
constexpr std::size_t kSecondaryCarrier = 9;
// Bytes 5 and 9 of the eight halves; half 3 starts at 30, which gives 35 and 39. CopySections does
// not fill them and FixSectionCodes does not change them.
constexpr std::size_t kCarrierBytes[] = {5,  9,  15, 19, 25, 29, 35, 39,
                                         45, 49, 55, 59, 65, 69, 75, 79};

// Leaves out the word, which PutHalf takes separately, and the two carrier bytes.
struct Half {
  std::uint8_t primaryCode = 0;
  std::uint16_t primaryMask = 0;
  std::uint8_t secondaryCode = 0;
  std::uint16_t secondaryMask = 0;
};

// Does not touch bytes 5 and 9 of the half, so carrier values put into the row by a test stay
// there.
void PutHalf(Bytes& row, std::size_t half, const Half& h, std::uint16_t word = 0) {
  const std::size_t at = 10 * half;
  Put16(row, at + kWord, word);
  row[at + kPrimaryCode] = h.primaryCode;
  Put16(row, at + kPrimaryMask, h.primaryMask);
  row[at + kSecondaryCode] = h.secondaryCode;
  Put16(row, at + kSecondaryMask, h.secondaryMask);
}

Half GetHalf(const Bytes& row, std::size_t half) {
  const std::size_t at = 10 * half;
  return Half{row[at + kPrimaryCode], Get16(row, at + kPrimaryMask), row[at + kSecondaryCode],
              Get16(row, at + kSecondaryMask)};
}

// The member stored in its slot as the walk stores it; the driver then converts it.
MemberSlots WithRowTable(Bytes member) {
  MemberSlots slots;
  StoreMember(slots, Slot::RowTable, kMemberName, std::move(member));
  return slots;
}

Bytes Join(const std::vector<Bytes>& rows) {
  Bytes table;
  for (const Bytes& row : rows) table.insert(table.end(), row.begin(), row.end());
  return table;
}

// --- MapRowCode --------------------------------------------------------------

TEST(MapRowCode, ListedCodesGoToCodeAndCompanion) {
  struct Case {
    std::uint8_t code;
    std::uint8_t result;
  };
  // Codes that map to themselves are listed too, because the companion still changes: code 7 turns
  // 0xEE into 7. Several codes may share a result, as 15, 28 and 31 do with 11.
  const Case cases[] = {
      {0, 0},   {1, 1},   {7, 7},   {8, 8},   {9, 9},   {10, 10}, {12, 12}, {13, 13},
      {15, 11}, {17, 20}, {18, 20}, {27, 22}, {28, 11}, {30, 24}, {31, 11},
  };
  for (const Case& c : cases) {
    std::uint8_t code = c.code;
    // 0xEE is not among the results, so a companion that was not written is noticed.
    std::uint8_t companion = 0xEE;
    MapRowCode(code, companion);
    EXPECT_EQ(code, c.result) << "code " << int(c.code);
    EXPECT_EQ(companion, c.result) << "code " << int(c.code);
  }
}

// Covers the other 241 byte values. Results such as 20, 22 and 24 are among them, so mapping a
// code a second time does not move it further.
TEST(MapRowCode, OtherCodesLeaveBothBytes) {
  const int listed[] = {0, 1, 7, 8, 9, 10, 12, 13, 15, 17, 18, 27, 28, 30, 31};
  for (int c = 0; c < 256; ++c) {
    if (std::find(std::begin(listed), std::end(listed), c) != std::end(listed)) continue;
    std::uint8_t code = static_cast<std::uint8_t>(c);
    std::uint8_t companion = 0xEE;
    MapRowCode(code, companion);
    EXPECT_EQ(code, c);
    EXPECT_EQ(companion, 0xEE) << "code " << c;
  }
}

// --- BitNumberToMask -----------------------------------------------------------

TEST(BitNumberToMask, FlaggedBitNumbersWrapEvery32AndKeepEightBits) {
  struct Case {
    std::uint8_t source;
    std::uint8_t mask;
  };
  // The top bit is the flag and the low seven bits are the bit number n; the mask has bit (n - 1)
  // mod 32 set, cut to eight bits. 0x83 gives n = 3, position 2, mask 0x04. 0xA1 gives n = 33,
  // position 0 again, mask 0x01. 0x89 gives n = 9, position 8, which is cut off and leaves 0.
  const Case cases[] = {
      {0x83, 0x04}, {0x88, 0x80}, {0x81, 0x01},
      {0x80, 0x00},  // bit number 0 is position 31
      {0x89, 0x00}, {0x90, 0x00}, {0xA0, 0x00},  // positions 8-31 do not fit
      {0xA1, 0x01}, {0xA8, 0x80},                // 33-40 wrap to positions 0-7
      {0xC1, 0x01}, {0xC8, 0x80}, {0xE1, 0x01}, {0xE8, 0x80},
      {0xE9, 0x00}, {0xFF, 0x00},
      {0x03, 0x00}, {0x01, 0x00}, {0x7F, 0x00},  // not flagged
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitNumberToMask(c.source), c.mask) << std::hex << "source 0x" << int(c.source);
  }
}

// --- FixSectionCodes -------------------------------------------------------------

struct SectionCase {
  // first and second are the two halves before FixSectionCodes, firstAfter and secondAfter the
  // same halves after it. A brace list holds primary code, primary mask, secondary code, secondary
  // mask, in that order.
  const char* name;
  Half first;
  Half second;
  Half firstAfter;
  Half secondAfter;
};

// Every case's halves are also checked to end with equal codes, as the
// machine reads one code per half.
const SectionCase kSectionCases[] = {
    {"unlisted code takes the secondary code", {2, 0x0001, 9, 0x0002}, {10, 0x0004, 10, 0x0008},
     {9, 0x0001, 9, 0x0002}, {10, 0x0004, 10, 0x0008}},
    {"code 1 then 0: second half becomes 4 with the first's needles", {1, 0x1234, 33, 0x0F00},
     {0, 0x00F0, 44, 0xAAAA}, {1, 0x1234, 1, 0x0F00}, {4, 0x00F0, 4, 0x1234}},
    {"code 0 then 1: first half becomes 4", {0, 0x00F0, 44, 0xAAAA}, {1, 0x1234, 33, 0x0F00},
     {4, 0x00F0, 4, 0x1234}, {1, 0x1234, 1, 0x0F00}},
    {"both code 1: both become 6 and swap needles", {1, 0x1111, 0, 0}, {1, 0x2222, 0, 0},
     {6, 0x1111, 6, 0x2222}, {6, 0x2222, 6, 0x1111}},
    {"code 1 then 8: second half becomes 7", {1, 0x0300, 1, 0}, {8, 0x0001, 8, 0},
     {1, 0x0300, 1, 0}, {7, 0x0001, 7, 0x0300}},
    {"code 8 then 1: first half becomes 7", {8, 0x0001, 8, 0}, {1, 0x0300, 1, 0},
     {7, 0x0001, 7, 0x0300}, {1, 0x0300, 1, 0}},
    {"code 1 then a mapped 28: code kept, needles still follow", {1, 0x00FF, 1, 0},
     {28, 0x0100, 50, 0x0200}, {1, 0x00FF, 1, 0}, {11, 0x0100, 11, 0x00FF}},
    {"both 7, first overlaps the second's secondary", {7, 0x0003, 7, 0x0001},
     {7, 0x0004, 7, 0x0002}, {16, 0x0003, 16, 0x0001}, {7, 0x0004, 7, 0x0002}},
    {"both 7, overlaps both ways in the high byte", {7, 0x0100, 7, 0x0200},
     {7, 0x0200, 7, 0x0100}, {16, 0x0100, 16, 0x0200}, {16, 0x0200, 16, 0x0100}},
    {"both 7, no overlap", {7, 0x0001, 7, 0x0002}, {7, 0x0004, 7, 0x0008},
     {7, 0x0001, 7, 0x0002}, {7, 0x0004, 7, 0x0008}},
    {"1 then 7 with overlap: first becomes 16 and gives no needles", {1, 0x8000, 1, 0x0001},
     {7, 0x0010, 7, 0x8001}, {16, 0x8000, 16, 0x0001}, {7, 0x0010, 7, 0x8001}},
    {"1 then 7: the second half is not tested for overlap", {1, 0x0001, 1, 0x0010},
     {7, 0x0010, 7, 0x0100}, {1, 0x0001, 1, 0x0010}, {7, 0x0010, 7, 0x0001}},
    {"7 then 1 with overlap: second becomes 16 and gives no needles", {7, 0x0020, 7, 0x4001},
     {1, 0x4000, 1, 0x0002}, {7, 0x0020, 7, 0x4001}, {16, 0x4000, 16, 0x0002}},
    {"7 then 1: the first half is not tested for overlap", {7, 0x0002, 7, 0x0100},
     {1, 0x0010, 1, 0x0002}, {7, 0x0002, 7, 0x0010}, {1, 0x0010, 1, 0x0002}},
    {"17 and 30 map in both codes", {17, 0x0001, 3, 0}, {30, 0x0002, 5, 0},
     {20, 0x0001, 20, 0}, {24, 0x0002, 24, 0}},
    {"18 and 15 map in both codes", {18, 0, 3, 0}, {15, 0, 5, 0}, {20, 0, 20, 0}, {11, 0, 11, 0}},
    {"31 and 27 map in both codes", {31, 0, 3, 0}, {27, 0, 5, 0}, {11, 0, 11, 0}, {22, 0, 22, 0}},
};

// Needles move from the primary mask of the half with code 1 into the secondary mask of the other
// half: with 1 then 0, 0x1234 replaces 0xAAAA. Overlap compares one half's primary mask with the
// other's secondary mask: 0x0003 and 0x0002 share bit 1, so that 7 becomes 16, while 0x0004 and
// 0x0001 share nothing and the 7 stays.
TEST(FixSectionCodes, SectionScenariosInEverySection) {
  for (const SectionCase& c : kSectionCases) {
    // The sections start at 0, 20, 40 and 60; running a case in all four shows a fix that works
    // from the wrong offset.
    for (std::size_t section = 0; section < 4; ++section) {
      Bytes row(kRow, 0);
      // The two words differ from each other and from zero, so a word that is cleared or swapped
      // between the halves is noticed below.
      PutHalf(row, 2 * section, c.first, 0xA1B2);
      PutHalf(row, 2 * section + 1, c.second, 0xC3D4);
      FixSectionCodes(row);

      const std::string where = std::string(c.name) + ", section " + std::to_string(section);
      const Half f = GetHalf(row, 2 * section);
      const Half s = GetHalf(row, 2 * section + 1);
      EXPECT_EQ(f.primaryCode, c.firstAfter.primaryCode) << where;
      EXPECT_EQ(f.secondaryCode, c.firstAfter.secondaryCode) << where;
      EXPECT_EQ(f.primaryMask, c.firstAfter.primaryMask) << where;
      EXPECT_EQ(f.secondaryMask, c.firstAfter.secondaryMask) << where;
      EXPECT_EQ(s.primaryCode, c.secondAfter.primaryCode) << where;
      EXPECT_EQ(s.secondaryCode, c.secondAfter.secondaryCode) << where;
      EXPECT_EQ(s.primaryMask, c.secondAfter.primaryMask) << where;
      EXPECT_EQ(s.secondaryMask, c.secondAfter.secondaryMask) << where;
      EXPECT_EQ(Get16(row, 20 * section + kWord), 0xA1B2) << where;
      EXPECT_EQ(Get16(row, 20 * section + 10 + kWord), 0xC3D4) << where;

      // The other sections (all codes 0, all masks 0) and the tail stay zero.
      for (std::size_t i = 0; i < kRow; ++i) {
        // Byte 47 lies in section 2, as 47 / 20 is 2, and is skipped when that section is tested.
        // Quotients of 4 and more belong to the tail.
        if (i / 20 == section && i < 80) continue;
        ASSERT_EQ(row[i], 0) << where << ", byte " << i;
      }
    }
  }
}

// Puts four situations into one row: 1 beside 0, a mapped code beside an unlisted one, two 7s that
// overlap, and 8 beside 1. Needles may pass between halves 0 and 1, but not between halves 1 and
// 2, which belong to different sections.
TEST(FixSectionCodes, SectionsAreFixedIndependently) {
  Bytes row(kRow, 0);
  PutHalf(row, 0, {1, 0x0001, 1, 0});
  PutHalf(row, 1, {0, 0x0002, 0, 0});
  PutHalf(row, 2, {17, 0, 2, 0});
  PutHalf(row, 3, {2, 0, 9, 0});
  PutHalf(row, 4, {7, 0x0003, 7, 0});
  PutHalf(row, 5, {7, 0, 7, 0x0002});
  PutHalf(row, 6, {8, 0x0040, 8, 0});
  PutHalf(row, 7, {1, 0x0080, 1, 0});
  FixSectionCodes(row);
  // Half 1 becomes 4 beside a code 1, half 2 maps 17 to 20, half 3 takes 9 from its secondary
  // code, half 4 becomes 16 because 0x0003 and 0x0002 overlap, and half 6 goes from 8 to 7 beside
  // a code 1.
  const std::uint8_t codes[] = {1, 4, 20, 9, 16, 7, 7, 1};
  for (std::size_t h = 0; h < 8; ++h) {
    EXPECT_EQ(row[10 * h + kPrimaryCode], codes[h]) << "half " << h;
    EXPECT_EQ(row[10 * h + kSecondaryCode], codes[h]) << "half " << h;
  }
  EXPECT_EQ(Get16(row, 10 + kSecondaryMask), 0x0001);  // half 1 from half 0
  EXPECT_EQ(Get16(row, 60 + kSecondaryMask), 0x0080);  // half 6 from half 7
}

// The needles that move from half 0 to half 1 land in bytes 17-18, right before the carrier byte
// 19, so a write one byte too wide would show.
TEST(FixSectionCodes, CarrierBytesAreLeftAlone) {
  Bytes row(kRow, 0);
  PutHalf(row, 0, {1, 0xFFFF, 1, 0});
  PutHalf(row, 1, {0, 0, 0, 0});
  for (std::size_t at : kCarrierBytes) row[at] = 0x5C;
  FixSectionCodes(row);
  for (std::size_t at : kCarrierBytes) EXPECT_EQ(row[at], 0x5C) << "byte " << at;
}

// --- CopySections ----------------------------------------------------------------

TEST(CopySections, CopiesAllButTheCarrierBytes) {
  Bytes source(kRow);
  // The values run from 0x80 to 0xFF without repeating, so a byte copied to the wrong place is
  // seen as well as one left at zero.
  for (std::size_t i = 0; i < kRow; ++i) source[i] = static_cast<std::uint8_t>(0x80 + i);
  Bytes converted(kRow, 0);
  CopySections(converted, source);

  for (std::size_t i = 0; i < kRow; ++i) {
    const bool carrier = std::find(std::begin(kCarrierBytes), std::end(kCarrierBytes), i) !=
                         std::end(kCarrierBytes);
    // Bytes 80-127 must stay zero here, since filling them is the work of ConvertRowTail.
    const std::uint8_t expected = (i < 80 && !carrier) ? source[i] : 0;
    EXPECT_EQ(converted[i], expected) << "byte " << i;
  }
}

// --- ConvertRowTail ----------------------------------------------------------------

// A source row whose unread bytes are all 0xEE, so none can leak through.
Bytes SourceTailRow() {
  Bytes row(kRow, 0xEE);
  // Several values have the top bit set so that its removal can be seen, as with 0xC1 in byte 93,
  // which must come out as 0x41.
  const std::pair<std::size_t, std::uint8_t> fields[] = {
      {88, 0x5F}, {89, 0x34}, {90, 0x12}, {91, 0xAB},  // controlOffset 0xAB12345F
      {93, 0xC1}, {94, 0x7E}, {95, 0x85},
      {98, 0xD8}, {99, 0xD9}, {100, 0xE0}, {101, 0xE1},
      {104, 0x83}, {105, 0x88}, {107, 0xEB},
      {109, 0x34}, {110, 0x12},  // yarnOffset 0x1234
      {114, 0xF2}, {115, 0xF3}, {116, 0xF4}, {118, 0xF6}, {119, 0xF7}, {120, 0x85}, {122, 0xFA},
  };
  for (const auto& [at, value] : fields) row[at] = value;
  return row;
}

// Converted bytes 80-127 of SourceTailRow(), byte by byte.
const std::uint8_t kConvertedTail[48] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 80-91 carrierMasks
    0xD8,        // 92 <- 98
    0x41,        // 93 <- 93 & 0x7F
    0x7E,        // 94 <- 94 & 0x7F
    0x05,        // 95 <- 95 & 0x7F
    0,           // 96
    7,           // 97
    0, 0,        // 98, 99
    0xE0,        // 100 <- 100
    0xE1,        // 101 <- 101
    0xD9,        // 102 <- 99
    0xF2,        // 103 <- 114
    0xF3,        // 104 <- 115
    0x04,        // 105 <- bit number 3 of 104
    0x80,        // 106 <- bit number 8 of 105
    0xEB,        // 107 <- 107
    0x17, 0x0D,  // 108-109 controlRef 0x345F >> 2
    0x05,        // 110 <- 120 flagged
    0,           // 111
    0x7A,        // 112 <- 122 & 0x7F
    0x34,        // 113 yarnRefLow
    0x12,        // 114 controlRefHigh
    0,           // 115
    0xF4,        // 116 <- 116
    0x12,        // 117 yarnRefHigh
    0,           // 118
    0xF6,        // 119 <- 118
    0x77,        // 120 <- 119 & 0x7F
    0,           // 121 carrierMarker
    0, 0, 0, 0, 0, 0,  // 122-127 parameters
};

TEST(ConvertRowTail, MovesEveryTailByte) {
  Bytes converted(kRow, 0);
  ConvertRowTail(converted, SourceTailRow());
  // The source holds 0xEE in bytes 0-79, so zeros here show that the tail step leaves the sections
  // to CopySections.
  for (std::size_t i = 0; i < 80; ++i) EXPECT_EQ(converted[i], 0) << "byte " << i;
  for (std::size_t i = 80; i < kRow; ++i) {
    EXPECT_EQ(converted[i], kConvertedTail[i - 80]) << "byte " << i;
  }
}

// The low half 0x345F shifted right by 2 is 0x0D17, kept in bytes 108-109, and 0x12 goes to byte
// 114. Going back, 0x0D17 * 4 = 0x345C plus 0x12 * 65536 gives 0x0012345C: the lowest two bits and
// the top byte 0xAB are gone.
TEST(ConvertRowTail, ControlOffsetRebuildsWithoutBitsZeroOneAndTopByte) {
  Bytes converted(kRow, 0);
  ConvertRowTail(converted, SourceTailRow());
  const std::uint32_t rebuilt = Get16(converted, 108) * 4u + converted[114] * 65536u;
  EXPECT_EQ(rebuilt, 0x0012345Cu);
  // The yarn offset keeps its full 16 bits, but in two bytes that are not neighbours: 0x34 in 113
  // and 0x12 in 117.
  EXPECT_EQ(converted[113] + converted[117] * 256u, 0x1234u);
}

TEST(ConvertRowTail, SingleFieldValues) {
  struct Case {
    std::size_t source;
    std::uint8_t value;
    std::size_t converted;
    std::uint8_t expected;
  };
  // Byte 120 needs its top bit as a flag: 0x85 gives 5, but 0x05 gives 0. Bytes 93, 95, 119 and
  // 122 just lose that bit. Bytes 104 and 105 go through the bit number rule, so 0xA1 is number 33
  // and gives 0x01.
  const Case cases[] = {
      {120, 0x85, 110, 5},    {120, 0x05, 110, 0},    {120, 0x80, 110, 0},
      {120, 0xFF, 110, 0x7F}, {93, 0xFF, 93, 0x7F},   {95, 0x80, 95, 0},
      {119, 0x80, 120, 0},    {122, 0xFF, 112, 0x7F}, {104, 0x80, 105, 0},
      {105, 0xA1, 106, 0x01}, {104, 0x03, 105, 0},    {90, 0xFF, 114, 0xFF},
  };
  for (const Case& c : cases) {
    Bytes source(kRow, 0);
    source[c.source] = c.value;
    Bytes converted(kRow, 0);
    ConvertRowTail(converted, source);
    EXPECT_EQ(converted[c.converted], c.expected)
        << "source byte " << c.source << " = 0x" << std::hex << int(c.value);
  }
}

// 0xFFFF shifted right by 2 is 0x3FFF, stored as FF 3F; the top two bits of byte 109 stay clear.
TEST(ConvertRowTail, ControlRefKeepsFourteenBits) {
  Bytes source(kRow, 0);
  source[88] = 0xFF;
  source[89] = 0xFF;
  Bytes converted(kRow, 0);
  ConvertRowTail(converted, source);
  EXPECT_EQ(converted[108], 0xFF);
  EXPECT_EQ(converted[109], 0x3F);
}

// --- ConvertRowTable ---------------------------------------------------------------

Bytes SourceHeader(std::uint8_t byte43) {
  // The header test expects byte 43 alone to be carried over, so the other bytes hold 0xEE to
  // expose a copy of them.
  Bytes header(kRow, 0xEE);
  header[43] = byte43;
  return header;
}

TEST(ConvertRowTable, BuildsHeaderRowFromTemplate) {
  MemberSlots slots = WithRowTable(Join({SourceHeader(0x5A), SourceTailRow(), SourceTailRow()}));
  Diagnostics diagnostics;
  ASSERT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());

  const Bytes table = slots[Slot::RowTable].data.ToVector();
  ASSERT_EQ(table.size(), 3 * kRow);
  Bytes header(kRow, 0);
  // Bytes 4-8 come from the template, byte 15 from source byte 43, and byte 98 is the row count
  // with the header row included. The bytes left at zero held 0xEE in the source.
  header[4] = 0xAA;
  header[5] = 1;
  header[6] = 1;
  header[7] = 'V';
  header[8] = 'X';
  header[15] = 0x5A;
  header[98] = 3;
  EXPECT_EQ(Bytes(table.begin(), table.begin() + kRow), header);
  EXPECT_EQ(diagnostics.counters().rows, 3u);
}

// The result takes the place of the source under the same member name. Two source rows give two
// converted rows, because the header row is rebuilt rather than added or dropped.
TEST(ConvertRowTable, ReplacesTheSlot) {
  MemberSlots slots = WithRowTable(Join({SourceHeader(0), SourceTailRow()}));
  Diagnostics diagnostics;
  ASSERT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());
  const MemberSlot& slot = slots[Slot::RowTable];
  EXPECT_TRUE(slot.filled);
  EXPECT_TRUE(slot.converted);
  EXPECT_EQ(slot.memberName, kMemberName);
  EXPECT_EQ(slot.data.size(), 2 * kRow);
}

// The count is the length divided by 128, rounded down, and the bytes behind the last whole row
// are dropped: 3 * 128 + 127 = 511 bytes leave 3 rows, or 384 bytes.
TEST(ConvertRowTable, RowCountFromWholeRows) {
  struct Case {
    std::size_t memberLength;
    std::size_t rows;
  };
  const Case cases[] = {{128, 1}, {129, 1}, {255, 1}, {256, 2}, {3 * 128 + 127, 3},
                        {300 * 128 + 1, 300}};  // 300 = 0x012C, both count bytes
  for (const Case& c : cases) {
    MemberSlots slots = WithRowTable(Bytes(c.memberLength, 0x11));
    Diagnostics diagnostics;
    ASSERT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok()) << c.memberLength;
    const Bytes table = slots[Slot::RowTable].data.ToVector();
    ASSERT_EQ(table.size(), c.rows * kRow) << c.memberLength;
    EXPECT_EQ(Get16(table, 98), c.rows) << c.memberLength;
    EXPECT_EQ(diagnostics.counters().rows, c.rows) << c.memberLength;
  }
}

// 65538 rows are 0x10002, and bytes 98-99 of the header have room for 0x0002 alone. The rows
// counter is wider and holds the full number.
TEST(ConvertRowTable, HeaderRowCountKeepsLow16Bits) {
  MemberSlots slots = WithRowTable(Bytes((65536 + 2) * kRow, 0));
  Diagnostics diagnostics;
  ASSERT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());
  EXPECT_EQ(Get16(slots[Slot::RowTable].data.ToVector(), 98), 2);
  EXPECT_EQ(diagnostics.counters().rows, 65538u);
}

TEST(ConvertRowTable, DataRowsAreConvertedFromTheirOwnSourceRow) {
  Bytes row1 = SourceTailRow();
  // Code 1 beside code 0: half 1 should become 4 and take 0x0F0F in place of its own secondary
  // mask 0x0002.
  PutHalf(row1, 0, {1, 0x0F0F, 1, 0x0001}, 0x1357);
  PutHalf(row1, 1, {0, 0x00F0, 0, 0x0002}, 0x2468);
  // Code 2 is not a listed code, so these halves should end with 9, their secondary code, in both
  // places.
  for (std::size_t h = 2; h < 8; ++h) PutHalf(row1, h, {2, 0, 9, 0});
  for (std::size_t at : kCarrierBytes) row1[at] = 0x5C;  // source carriers are not copied
  Bytes row2 = SourceTailRow();
  row2[98] = 0x42;  // to converted byte 92 of row 2 only

  MemberSlots slots = WithRowTable(Join({SourceHeader(0x01), row1, row2}));
  Diagnostics diagnostics;
  ASSERT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());
  const Bytes table = slots[Slot::RowTable].data.ToVector();
  const Bytes converted1(table.begin() + kRow, table.begin() + 2 * kRow);
  const Bytes converted2(table.begin() + 2 * kRow, table.end());

  // Starts from zeros and PutHalf skips the carrier bytes, so they are expected to be 0 although
  // row1 holds 0x5C there.
  Bytes expected1(kRow, 0);
  PutHalf(expected1, 0, {1, 0x0F0F, 1, 0x0001}, 0x1357);
  PutHalf(expected1, 1, {4, 0x00F0, 4, 0x0F0F}, 0x2468);
  for (std::size_t h = 2; h < 8; ++h) PutHalf(expected1, h, {9, 0, 9, 0});
  std::copy(std::begin(kConvertedTail), std::end(kConvertedTail), expected1.begin() + 80);
  EXPECT_EQ(converted1, expected1);

  EXPECT_EQ(converted2[92], 0x42);
  EXPECT_EQ(converted2[97], 7);
  EXPECT_EQ(table[97], 0);  // the header row has no 7
}

TEST(ConvertRowTable, ConvertsInPlaceInTheInflatedImage) {
  // A member lent to its slot as a view into the image is converted there:
  // a large table is never copied. A trailing partial row narrows the view.
  Bytes source = Join({SourceHeader(0x5A), SourceTailRow(), SourceTailRow()});
  source.insert(source.end(), 5, 0x77);
  // Leaves 32 bytes before the member and 32 after it, so the member does not start where the
  // buffer does and the address check below means something.
  auto image = std::make_shared<LargeBuffer>(source.size() + 64);
  std::copy(source.begin(), source.end(), image->data() + 32);
  MemberBytes member = MemberBytes::View(image, image->span().subspan(32, source.size()));
  Diagnostics diagnostics;
  ASSERT_TRUE(ConvertRowTable(member, diagnostics).ok());
  EXPECT_TRUE(member.is_view());
  // The address is unchanged, so the rows were rewritten where they lay. Moves within a row
  // overlap: source byte 114 goes to 103 while source byte 90 goes to 114, so a source byte has to
  // be read before its place is written.
  EXPECT_EQ(member.data(), image->data() + 32);

  // A member that owns its bytes must give the same table as the view. Both start with 3 * 128 + 5
  // = 389 bytes and end with 384.
  MemberBytes owned(source);
  ASSERT_TRUE(ConvertRowTable(owned, diagnostics).ok());
  EXPECT_EQ(member, owned.ToVector());
  EXPECT_EQ(member.size(), 3 * kRow);
}

// None of these lengths holds a whole header row; 128, the shortest that does, is accepted in
// RowCountFromWholeRows.
TEST(ConvertRowTable, MemberShorterThanHeaderRowFails) {
  for (std::size_t length : {0, 5, 127}) {
    const Bytes member(length, 0x33);
    MemberSlots slots = WithRowTable(member);
    Diagnostics diagnostics;
    const Status status = ConvertMembers(slots, ConvertOptions{}, diagnostics);
    ASSERT_FALSE(status.ok()) << length;
    EXPECT_EQ(status.problem().kind, ErrorKind::MemberTooShort);
    EXPECT_EQ(status.problem().member, kMemberName);
    EXPECT_EQ(status.problem().needed, 128u);
    EXPECT_EQ(status.problem().has, length);
    const MemberSlot& slot = slots[Slot::RowTable];
    // The slot must still hold the source bytes, so the length has to be tested before the first
    // byte is written.
    EXPECT_EQ(slot.data, member);
    EXPECT_TRUE(slot.filled);
    EXPECT_FALSE(slot.converted);
    EXPECT_EQ(diagnostics.counters().rows, 0u);
  }
}

}  // namespace
}  // namespace changetocon
