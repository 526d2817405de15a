/*
 * Checks how two parameter tables are converted, by building members whose cells encode their own
 * position and then reading that position back from the output. StitchMember and SpeedMember make
 * the input, WithMember stores it in a slot, and ConvertStitch and ConvertSpeed run the whole
 * ConvertMembers driver on it. The tests cover which source block feeds each output block, which
 * source bytes must not matter, and the shortest length accepted. Filler bytes differ from cell
 * values, so a read from a wrong offset shows up as a wrong value.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/pipeline/ConvertMembers.h"

namespace changetocon {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kStitchName = "KNIT_DUMU_PARA.p";
constexpr const char* kSpeedName = "KNIT_SPEED_PARA.p";

// Both members: 512-byte blocks, 32 four-byte cells from block offset 32.
constexpr std::size_t Cell(std::size_t block, std::size_t j) { return 512 * block + 32 + 4 * j; }

// A stitch member whose every cell holds 0x8000 | block << 8 | j in its
// first two bytes and 0xEE in its last two; bytes outside cells are 0xDD.
Bytes StitchMember(std::size_t length = 5790) {
  // The default length is the shortest that converts: the last value is in block 11, cell 31, at
  // 512 * 11 + 32 + 4 * 31 = 5788, and takes two bytes.
  Bytes member(length, 0xDD);
  for (std::size_t block = 0; 512 * block < length; ++block) {
    for (std::size_t j = 0; j < 32 && Cell(block, j) + 4 <= length; ++j) {
      // The low byte goes first. Block 9, cell 5 is stored as 05 89 and reads back as 0x8905,
      // which names both its block and its cell.
      member[Cell(block, j)] = static_cast<std::uint8_t>(j);
      member[Cell(block, j) + 1] = static_cast<std::uint8_t>(0x80 | block);
      member[Cell(block, j) + 2] = 0xEE;
      member[Cell(block, j) + 3] = 0xEE;
    }
  }
  // The last cell read is cut after its first two bytes at 5790.
  if (length == 5790) {
    member[5788] = 31;
    member[5789] = 0x80 | 11;
  }
  return member;
}

// A speed member whose every cell holds 0x40 + 32 * block + j in its first
// byte (block 0 to 5) and 0xEE in the others; bytes outside cells are 0xDD.
Bytes SpeedMember(std::size_t length = 2205) {
  Bytes member(length, 0xDD);
  for (std::size_t block = 0; 512 * block < length; ++block) {
    for (std::size_t j = 0; j < 32 && Cell(block, j) < length; ++j) {
      // Block 5, cell 31 gives 0x40 + 160 + 31 = 255, the largest value that fits a byte. In
      // longer members blocks 6 and up wrap round, which does no harm because no output block
      // comes from them.
      member[Cell(block, j)] = static_cast<std::uint8_t>(0x40 + 32 * block + j);
      // The bound on k lets the last cell be cut after its value byte: at the default length,
      // block 4, cell 31 starts at 2204, the final byte.
      for (std::size_t k = 1; k < 4 && Cell(block, j) + k < length; ++k) {
        member[Cell(block, j) + k] = 0xEE;
      }
    }
  }
  return member;
}

// The member stored in its slot as the walk stores it; the driver then
// converts it with both flag bits set.
MemberSlots WithMember(Slot slot, const char* name, Bytes member) {
  MemberSlots slots;
  StoreMember(slots, slot, name, std::move(member));
  return slots;
}

Bytes ConvertStitch(const Bytes& member) {
  // The slot gets a copy, so the caller's member stays as it was. The checks are EXPECTs because
  // gtest's ASSERT macros cannot be used in a function that returns a value.
  MemberSlots slots = WithMember(Slot::StitchTable, kStitchName, member);
  Diagnostics diagnostics;
  EXPECT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());
  EXPECT_TRUE(slots[Slot::StitchTable].converted);
  EXPECT_EQ(slots[Slot::StitchTable].memberName, kStitchName);
  return slots[Slot::StitchTable].data.ToVector();
}

Bytes ConvertSpeed(const Bytes& member) {
  MemberSlots slots = WithMember(Slot::SpeedTable, kSpeedName, member);
  Diagnostics diagnostics;
  EXPECT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());
  EXPECT_TRUE(slots[Slot::SpeedTable].converted);
  EXPECT_EQ(slots[Slot::SpeedTable].memberName, kSpeedName);
  return slots[Slot::SpeedTable].data.ToVector();
}

// --- Stitch table ----------------------------------------------------------

TEST(ConvertStitchTable, OutputBlocksComeFromTheirSourceBlocks) {
  // Output block b is source block kSource[b]; -1: all zero.
  const int kSource[9] = {0, 1, 2, 3, -1, 8, 9, 10, 11};
  const Bytes output = ConvertStitch(StitchMember());
  // 9 blocks of 32 two-byte values. The size is asserted first because the loops index the output
  // directly.
  ASSERT_EQ(output.size(), 576u);
  for (std::size_t b = 0; b < 9; ++b) {
    for (std::size_t j = 0; j < 32; ++j) {
      const std::size_t at = 64 * b + 2 * j;
      const int value = output[at] | (output[at + 1] << 8);
      // Output block 5, value 3 is at byte 326 and must be 0x8803, from source block 8. Block 4
      // must be zero although source block 4 holds data.
      const int expected = kSource[b] < 0 ? 0 : 0x8000 | (kSource[b] << 8) | static_cast<int>(j);
      EXPECT_EQ(value, expected) << "output block " << b << ", value " << j;
    }
  }
}

TEST(ConvertStitchTable, FirstCellReachesTheFirstTwoBytes) {
  // With zeros everywhere else, comparing the whole table also shows that the value is copied once
  // and with its byte order kept.
  Bytes member(5790, 0);
  member[32] = 0x12;
  member[33] = 0x34;
  const Bytes output = ConvertStitch(member);
  Bytes expected(576, 0);
  expected[0] = 0x12;
  expected[1] = 0x34;
  EXPECT_EQ(output, expected);
}

TEST(ConvertStitchTable, UnreadBytesHaveNoEffect) {
  struct Region {
    std::size_t from;
    std::size_t to;  // exclusive
  };
  // The ranges touch the gaps around and inside cells: 34-36 is the unused half of the first cell,
  // 160-544 runs from the end of block 0's cells to the first cell of block 1, and 2048-4096 is
  // source blocks 4 to 7, which are not used at all.
  const Region regions[] = {
      {0, 32},      {34, 36},    {160, 544},  {2046, 2048}, {2048, 4096},
      {4096, 4128}, {4256, 4640}, {5662, 5664}, {5790, 6000},
  };
  // 6000 bytes rather than 5790, so that the last region, past the final value, exists and can be
  // overwritten.
  const Bytes baseline = ConvertStitch(StitchMember(6000));
  for (const Region& r : regions) {
    Bytes member = StitchMember(6000);
    for (std::size_t i = r.from; i < r.to; ++i) member[i] = 0x77;
    EXPECT_EQ(ConvertStitch(member), baseline) << r.from << "-" << r.to;
  }
}

TEST(ConvertStitchTable, LongerMemberGivesTheSameTable) {
  EXPECT_EQ(ConvertStitch(StitchMember(8192)), ConvertStitch(StitchMember(5790)));
}

// --- Speed table -------------------------------------------------------------

TEST(ConvertSpeedTable, OutputBlocksComeFromTheirSourceBlocks) {
  const int kSource[6] = {-1, 0, -1, 1, 2, 4};
  const Bytes output = ConvertSpeed(SpeedMember());
  // 6 blocks of 32 one-byte values, a quarter of the cell bytes they come from.
  ASSERT_EQ(output.size(), 192u);
  for (std::size_t b = 0; b < 6; ++b) {
    for (std::size_t j = 0; j < 32; ++j) {
      const int expected = kSource[b] < 0 ? 0 : 0x40 + 32 * kSource[b] + static_cast<int>(j);
      EXPECT_EQ(output[32 * b + j], expected) << "output block " << b << ", byte " << j;
    }
  }
}

// Output block 0 has no source and stays zero, so the first cell of the member appears only at the
// start of output block 1.
TEST(ConvertSpeedTable, FirstCellReachesByte32) {
  Bytes member(2205, 0);
  member[32] = 0x9C;
  Bytes expected(192, 0);
  expected[32] = 0x9C;
  EXPECT_EQ(ConvertSpeed(member), expected);
}

TEST(ConvertSpeedTable, UnreadBytesHaveNoEffect) {
  struct Region {
    std::size_t from;
    std::size_t to;  // exclusive
  };
  // Only the first byte of a speed cell counts, hence 33-36. Source block 3, at 1536-2048, feeds
  // no output block.
  const Region regions[] = {
      {0, 32}, {33, 36}, {160, 544}, {1536, 2048}, {2048, 2080}, {2205, 3000},
  };
  const Bytes baseline = ConvertSpeed(SpeedMember(3000));
  for (const Region& r : regions) {
    Bytes member = SpeedMember(3000);
    for (std::size_t i = r.from; i < r.to; ++i) member[i] = 0x77;
    EXPECT_EQ(ConvertSpeed(member), baseline) << r.from << "-" << r.to;
  }
}

TEST(ConvertSpeedTable, LongerMemberGivesTheSameTable) {
  EXPECT_EQ(ConvertSpeed(SpeedMember(4096)), ConvertSpeed(SpeedMember(2205)));
}

// --- Too short ---------------------------------------------------------------

TEST(ParameterTables, MemberShorterThanItsLastValueFails) {
  struct Case {
    Slot slot;
    const char* name;
    std::size_t length;
    const char* needed;
  };
  // For each table, one length misses the minimum by a single byte and the other ends before the
  // first cell at offset 32.
  const Case cases[] = {
      {Slot::StitchTable, kStitchName, 5789, "5790"},
      {Slot::StitchTable, kStitchName, 0, "5790"},
      {Slot::SpeedTable, kSpeedName, 2204, "2205"},
      {Slot::SpeedTable, kSpeedName, 3, "2205"},
  };
  for (const Case& c : cases) {
    const Bytes member(c.length, 0x42);
    MemberSlots slots = WithMember(c.slot, c.name, member);
    Diagnostics diagnostics;
    const Status status = ConvertMembers(slots, ConvertOptions{}, diagnostics);
    ASSERT_FALSE(status.ok()) << c.name << " " << c.length;
    EXPECT_EQ(status.problem().kind, ErrorKind::MemberTooShort);
    EXPECT_EQ(status.problem().member, c.name);
    EXPECT_EQ(status.problem().needed, std::stoull(c.needed));
    EXPECT_EQ(status.problem().has, c.length);
    // A failed conversion must leave the slot as it was stored: same bytes, still filled and not
    // marked as converted.
    EXPECT_EQ(slots[c.slot].data, member);
    EXPECT_TRUE(slots[c.slot].filled);
    EXPECT_FALSE(slots[c.slot].converted);
  }
}

}  // namespace
}  // namespace changetocon
