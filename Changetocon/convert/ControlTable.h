// Layouts of the ".CTL" control member and of the ".dst" file made from it.
// Rows of the row table name their control block by byte offset; the ".dst"
// file holds one record per row that has entries, in row order.
#pragma once

#include <cstddef>
#include <cstdint>

namespace changetocon::controltable {

// A block at the byte offset that a row names: a 20-byte head, then N entries.
namespace ControlBlock {
inline constexpr std::size_t entryCount = 8;   // signed 32-bit N; N <= 0: no entries
inline constexpr std::size_t kHeadSize = 12;   // the bytes that must exist to read N
inline constexpr std::size_t entries = 20;     // first ControlEntry
}  // namespace ControlBlock

namespace ControlEntry {
inline constexpr std::size_t oddValue = 0;     // 32-bit; low 16 bits emitted in odd rows
inline constexpr std::size_t evenValue = 4;    // 32-bit; low 16 bits emitted in even rows
inline constexpr std::size_t parameter = 8;    // 32-bit; low byte emitted
inline constexpr std::size_t kind = 12;        // 32-bit; 1..4 = RowSection 0..3
inline constexpr std::size_t kSize = 24;
}  // namespace ControlEntry

// Entry kinds 1..4 belong to RowSections 0..3; kind k has base code 2 (k - 1).
inline constexpr std::uint32_t kKindCount = 4;

// A parameter of 255 is written as 99 (a field of 0x1FF is not: the whole
// 32-bit field is compared).
inline constexpr std::uint32_t kParameterStandIn = 255;
inline constexpr std::uint32_t kParameterReplacement = 99;

// One entry of a row record, also the slot format of the working table.
namespace DstEntry {
inline constexpr std::size_t value = 0;        // 16-bit; bytes 2-3 stay zero
inline constexpr std::size_t code = 4;         // 2 * RowSection + half, 0..7
inline constexpr std::size_t parameter = 5;    // zero ends the walk of a pass
inline constexpr std::size_t kSize = 6;
}  // namespace DstEntry

// ".dst" file header; the body of row records follows it.
namespace DstHeader {
inline constexpr std::size_t magic = 0;        // "MH"
inline constexpr std::size_t version = 2;      // bytes 1, 2
inline constexpr std::size_t bodyLength = 4;   // 32-bit: file length - 32
inline constexpr std::size_t kSize = 32;       // bytes 8-31 zero
inline constexpr std::uint8_t kMagic[2] = {0x4D, 0x48};
inline constexpr std::uint8_t kVersion[2] = {0x01, 0x02};
}  // namespace DstHeader

// Every row record starts with four 0xFF bytes; entries never do, since
// their bytes 2-3 are zero.
inline constexpr std::uint8_t kRecordMarker[4] = {0xFF, 0xFF, 0xFF, 0xFF};

// The working table holds one block's entries: 106 slots of 6 bytes in 640 bytes.
inline constexpr std::size_t kWorkingSlots = 106;
inline constexpr std::size_t kWorkingTableSize = 640;
static_assert(kWorkingSlots * DstEntry::kSize <= kWorkingTableSize);

}  // namespace changetocon::controltable
