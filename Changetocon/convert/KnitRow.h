// The 128-byte row record of the row table, in its source (".CNT") and
// converted (".con") forms. Rows 0..n-1 of a table; row 0 is the header row.
// Every converter that touches a row uses these names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Changetocon/core/ByteOrder.h"

namespace changetocon::knitrow {

inline constexpr std::size_t kRowSize = 128;

// The sections, bytes 0-79, same layout in both forms: four RowSections of
// two RowHalfs; each half is a word and two RowEntrys (code, mask, carrier).
inline constexpr std::size_t kSectionCount = 4;
inline constexpr std::size_t kSectionSize = 20;
inline constexpr std::size_t kHalvesPerSection = 2;
inline constexpr std::size_t kHalfCount = kSectionCount * kHalvesPerSection;  // 8
inline constexpr std::size_t kHalfSize = 10;
static_assert(kSectionCount * kSectionSize == 80);

// Row offset of half p (0..7): half p is the first half of section p / 2
// when p is even, its second half when p is odd.
constexpr std::size_t HalfOffset(std::size_t half) { return half * kHalfSize; }
constexpr std::size_t HalfOffset(std::size_t section, std::size_t halfInSection) {
  return section * kSectionSize + halfInSection * kHalfSize;
}

namespace RowHalf {
inline constexpr std::size_t word = 0;              // 16-bit, carried over
inline constexpr std::size_t primaryCode = 2;       // 8-bit
inline constexpr std::size_t primaryMask = 3;       // 16-bit bit set
inline constexpr std::size_t primaryCarrier = 5;    // written by the yarn merge
inline constexpr std::size_t secondaryCode = 6;     // 8-bit
inline constexpr std::size_t secondaryMask = 7;     // 16-bit bit set
inline constexpr std::size_t secondaryCarrier = 9;  // written by the yarn merge
}  // namespace RowHalf

// Converted header row (".con" row 0).
namespace Header {
inline constexpr std::size_t marker = 4;         // 0xAA
inline constexpr std::size_t one1 = 5;           // 1
inline constexpr std::size_t one2 = 6;           // 1
inline constexpr std::size_t tag = 7;            // "VX", 2 bytes
inline constexpr std::size_t sourceByte = 15;    // source header byte 43
inline constexpr std::size_t rowCount = 98;      // 16-bit, rows including the header
inline constexpr std::uint8_t kMarkerValue = 0xAA;
inline constexpr std::uint8_t kTag[2] = {0x56, 0x58};
// Source header row (".CNT" row 0): only this byte is read.
inline constexpr std::size_t sourceHeaderByte = 43;
}  // namespace Header

// Source data row tail (".CNT" bytes 80-127): the fields that are read.
namespace Source {
inline constexpr std::size_t controlOffset = 88;  // 32-bit byte offset into ".CTL"
inline constexpr std::size_t byte93 = 93;         // bits 0-6 used
inline constexpr std::size_t byte94 = 94;         // bits 0-6 used
inline constexpr std::size_t byte95 = 95;         // bits 0-6 used
inline constexpr std::size_t byte98 = 98;
inline constexpr std::size_t byte99 = 99;
inline constexpr std::size_t byte100 = 100;
inline constexpr std::size_t byte101 = 101;
inline constexpr std::size_t bitNumber104 = 104;  // flagged bit number: bit 7 = present
inline constexpr std::size_t bitNumber105 = 105;
inline constexpr std::size_t byte107 = 107;
inline constexpr std::size_t yarnOffset = 109;    // 16-bit byte offset into ".YAR"
inline constexpr std::size_t byte114 = 114;
inline constexpr std::size_t byte115 = 115;
inline constexpr std::size_t byte116 = 116;
inline constexpr std::size_t byte118 = 118;
inline constexpr std::size_t byte119 = 119;       // bits 0-6 used
inline constexpr std::size_t byte120 = 120;       // flag bit 7, value bits 0-6
inline constexpr std::size_t byte122 = 122;       // bits 0-6 used
}  // namespace Source

// Converted data row tail (".con" bytes 80-127): named fields that later
// converters read or patch. The plain copied bytes keep their offsets as
// numbers in the row table converter, beside their source.
namespace Con {
inline constexpr std::size_t carrierMasks = 80;    // 12 bytes: four 3-byte CarrierMaskEntry
inline constexpr std::size_t kCarrierMaskEntrySize = 3;
inline constexpr std::size_t upperCarriers = 0;    // within a CarrierMaskEntry
inline constexpr std::size_t lowerCarriers = 1;    // within a CarrierMaskEntry
inline constexpr std::size_t alwaysSeven = 97;     // 7 in every data row
inline constexpr std::size_t controlRef = 108;     // 16-bit: control offset >> 2 (14 bits)
inline constexpr std::size_t controlRefHigh = 114; // control offset bits 16-23
inline constexpr std::size_t yarnRefLow = 113;
inline constexpr std::size_t yarnRefHigh = 117;
inline constexpr std::size_t controlMarkByte = 116;
inline constexpr std::uint8_t kControlMark = 0x10;
inline constexpr std::size_t carrierMarker = 121;
inline constexpr std::size_t paramValue = 122;     // 16-bit
inline constexpr std::size_t paramRow = 124;       // 16-bit
inline constexpr std::size_t paramValue2 = 126;    // 16-bit
}  // namespace Con

static_assert(Con::paramValue2 + 2 == kRowSize);

// Row r of a table, as a 128-byte span. The caller ensures r < RowCount.
inline std::size_t RowCount(std::size_t tableLength) { return tableLength / kRowSize; }
inline ByteSpan Row(ByteSpan table, std::size_t r) { return table.subspan(r * kRowSize, kRowSize); }
inline ConstByteSpan Row(ConstByteSpan table, std::size_t r) {
  return table.subspan(r * kRowSize, kRowSize);
}

}  // namespace changetocon::knitrow
