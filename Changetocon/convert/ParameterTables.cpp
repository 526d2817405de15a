// "KNIT_DUMU_PARA.p" -> ".stp" and "KNIT_SPEED_PARA.p" -> ".spd". Both
// members are 512-byte blocks whose 32 values sit in 4-byte cells from
// block offset 32; the outputs keep only the blocks the machine uses, the
// stitch values as 16-bit words, the speed values as bytes. Output blocks
// with no source block stay zero.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Changetocon/convert/Converters.h"

namespace changetocon {
namespace {

// Source member layout.
inline constexpr std::size_t kBlockSize = 512;
inline constexpr std::size_t kCellsOffset = 32;  // block bytes 0-31 are not read
inline constexpr std::size_t kCellSize = 4;
inline constexpr std::size_t kCellCount = 32;    // block bytes 160-511 are not read

constexpr std::size_t CellOffset(std::size_t block, std::size_t cell) {
  return kBlockSize * block + kCellsOffset + kCellSize * cell;
}

// Which source block fills which output block.
struct BlockMove {
  std::size_t outputBlock;
  std::size_t sourceBlock;
};

// How one table is packed: the output is `outputBlocks` blocks of
// `outputBlockSize` bytes, and each listed block move takes the first
// `valueWidth` bytes of every cell of its source block, in cell order.
// Values are copied byte for byte: both sides are little-endian. Output
// blocks that no move fills stay zero.
struct CellLayout {
  std::span<const BlockMove> blocks;
  std::size_t outputBlocks;
  std::size_t outputBlockSize;
  std::size_t valueWidth;
};

// The member length that holds the last value a layout reads.
constexpr std::size_t MemberMinimum(const CellLayout& layout) {
  std::size_t minimum = 0;
  for (const BlockMove& move : layout.blocks) {
    minimum = std::max(minimum, CellOffset(move.sourceBlock, kCellCount - 1) + layout.valueWidth);
  }
  return minimum;
}

// ".stp": 9 blocks of 32 16-bit values (a cell's first two bytes). Output
// block 4 stays zero; source blocks 4-7 are not used.
inline constexpr std::array<BlockMove, 8> kStitchBlocks = {{
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 8}, {6, 9}, {7, 10}, {8, 11},
}};
inline constexpr CellLayout kStitchCells = {
    .blocks = kStitchBlocks, .outputBlocks = 9, .outputBlockSize = kCellCount * 2, .valueWidth = 2};

// ".spd": 6 blocks of 32 bytes (a cell's first byte). Output blocks 0 and 2
// stay zero; source block 3 and those after 4 are not used.
inline constexpr std::array<BlockMove, 4> kSpeedBlocks = {{
    {1, 0}, {3, 1}, {4, 2}, {5, 4},
}};
inline constexpr CellLayout kSpeedCells = {
    .blocks = kSpeedBlocks, .outputBlocks = 6, .outputBlockSize = kCellCount * 1, .valueWidth = 1};

static_assert(kStitchCells.valueWidth * kCellCount <= kStitchCells.outputBlockSize);
static_assert(kSpeedCells.valueWidth * kCellCount <= kSpeedCells.outputBlockSize);
static_assert(kStitchCells.outputBlocks * kStitchCells.outputBlockSize == 576);
static_assert(kSpeedCells.outputBlocks * kSpeedCells.outputBlockSize == 192);
// The last value read is the first two bytes of block 11's last cell, and
// the first byte of block 4's last cell.
static_assert(MemberMinimum(kStitchCells) == kStitchMemberMinimum);
static_assert(MemberMinimum(kSpeedCells) == kSpeedMemberMinimum);

// Packs the member's cells into a new table in place of the member.
Status PackCells(MemberBytes& member, const CellLayout& layout) {
  const std::size_t minimum = MemberMinimum(layout);
  if (member.size() < minimum) return MemberTooShort(member.size(), minimum);

  std::vector<std::uint8_t> output(layout.outputBlocks * layout.outputBlockSize, 0);
  for (const BlockMove& move : layout.blocks) {
    for (std::size_t j = 0; j < kCellCount; ++j) {
      const auto from = member.begin() + static_cast<std::ptrdiff_t>(CellOffset(move.sourceBlock, j));
      std::copy_n(from, layout.valueWidth,
                  output.begin() + static_cast<std::ptrdiff_t>(layout.outputBlockSize * move.outputBlock +
                                                               layout.valueWidth * j));
    }
  }
  member = MemberBytes(std::move(output));
  return Status::Ok();
}

}  // namespace

Status ConvertStitchTable(MemberBytes& member) { return PackCells(member, kStitchCells); }

Status ConvertSpeedTable(MemberBytes& member) { return PackCells(member, kSpeedCells); }

}  // namespace changetocon
