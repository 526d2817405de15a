// "KNIT_DUMU_PARA.p" -> ".stp" and "KNIT_SPEED_PARA.p" -> ".spd". Both
// members are 512-byte blocks whose 32 values sit in 4-byte cells from
// block offset 32; the outputs keep only the blocks the machine uses, the
// stitch values as 16-bit words, the speed values as bytes. Output blocks
// with no source block stay zero.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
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

// ".stp": 9 blocks of 32 16-bit values (a cell's first two bytes). Output
// block 4 stays zero; source blocks 4-7 are not used.
inline constexpr std::size_t kStitchOutputBlockSize = kCellCount * 2;
inline constexpr std::size_t kStitchOutputSize = 9 * kStitchOutputBlockSize;
inline constexpr std::array<BlockMove, 8> kStitchBlocks = {{
    {0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 8}, {6, 9}, {7, 10}, {8, 11},
}};

// ".spd": 6 blocks of 32 bytes (a cell's first byte). Output blocks 0 and 2
// stay zero; source block 3 and those after 4 are not used.
inline constexpr std::size_t kSpeedOutputBlockSize = kCellCount;
inline constexpr std::size_t kSpeedOutputSize = 6 * kSpeedOutputBlockSize;
inline constexpr std::array<BlockMove, 4> kSpeedBlocks = {{
    {1, 0}, {3, 1}, {4, 2}, {5, 4},
}};

static_assert(kStitchOutputSize == 576);
static_assert(kSpeedOutputSize == 192);
// The last value read is the first two bytes of block 11's last cell, and
// the first byte of block 4's last cell.
static_assert(CellOffset(11, kCellCount - 1) + 2 == kStitchMemberMinimum);
static_assert(CellOffset(4, kCellCount - 1) + 1 == kSpeedMemberMinimum);

}  // namespace

Status ConvertStitchTable(MemberSlots& slots, Diagnostics& /*diagnostics*/) {
  MemberSlot& slot = slots[Slot::StitchTable];
  if (slot.data.size() < kStitchMemberMinimum) return MemberTooShort(slot, kStitchMemberMinimum);
  const ConstByteSpan member = slot.data;

  std::vector<std::uint8_t> output(kStitchOutputSize, 0);
  for (const BlockMove& move : kStitchBlocks) {
    for (std::size_t j = 0; j < kCellCount; ++j) {
      PutLe16(output, kStitchOutputBlockSize * move.outputBlock + 2 * j,
              GetLe16(member, CellOffset(move.sourceBlock, j)));
    }
  }
  slot.Replace(std::move(output));
  return Status::Ok();
}

Status ConvertSpeedTable(MemberSlots& slots, Diagnostics& /*diagnostics*/) {
  MemberSlot& slot = slots[Slot::SpeedTable];
  if (slot.data.size() < kSpeedMemberMinimum) return MemberTooShort(slot, kSpeedMemberMinimum);
  const ConstByteSpan member = slot.data;

  std::vector<std::uint8_t> output(kSpeedOutputSize, 0);
  for (const BlockMove& move : kSpeedBlocks) {
    for (std::size_t j = 0; j < kCellCount; ++j) {
      output[kSpeedOutputBlockSize * move.outputBlock + j] =
          member[CellOffset(move.sourceBlock, j)];
    }
  }
  slot.Replace(std::move(output));
  return Status::Ok();
}

}  // namespace changetocon
