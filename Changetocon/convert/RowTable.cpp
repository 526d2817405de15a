// ".CNT" row table -> ".con" row table. Both are 128-byte rows, a header row
// then data rows. The converted header is built from a template; each data
// row keeps its sections, has their codes mapped and fixed up, and has its
// tail fields moved to their converted places. Carrier bytes, carrier masks
// and the parameter fields stay zero here: the yarn merge, the row
// parameters and the control table fill them in later.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"

namespace changetocon {
namespace {

using knitrow::kRowSize;
namespace RowHalf = knitrow::RowHalf;
namespace Header = knitrow::Header;
namespace Source = knitrow::Source;
namespace Con = knitrow::Con;

inline constexpr std::uint8_t kHeaderOne = 1;      // header bytes 5 and 6
inline constexpr std::uint8_t kDataRowSeven = 7;   // converted byte 97 of every data row
inline constexpr std::uint8_t kFlagBit = 0x80;     // "present" bit of the flagged source bytes
inline constexpr std::uint8_t kValueBits = 0x7F;

// Code of a half whose mask overlaps the other half of its section.
inline constexpr std::uint8_t kOverlapCode = 16;

// Plain tail bytes: source offset, converted offset, the bits kept. The
// converted fields marked kValueBits are 7-bit: the source's bit 7 is dropped.
struct ByteMove {
  std::size_t source;
  std::size_t converted;
  std::uint8_t keep;
};
inline constexpr std::array<ByteMove, 14> kTailMoves = {{
    {Source::byte98, 92, 0xFF},
    {Source::byte93, 93, kValueBits},
    {Source::byte94, 94, kValueBits},
    {Source::byte95, 95, kValueBits},
    {Source::byte100, 100, 0xFF},
    {Source::byte101, 101, 0xFF},
    {Source::byte99, 102, 0xFF},
    {Source::byte114, 103, 0xFF},
    {Source::byte115, 104, 0xFF},
    {Source::byte107, 107, 0xFF},
    {Source::byte122, 112, kValueBits},
    {Source::byte116, 116, 0xFF},
    {Source::byte118, 119, 0xFF},
    {Source::byte119, 120, kValueBits},
}};

// Flagged bit numbers in the source, bit masks in the converted row.
inline constexpr std::size_t kConvertedMask105 = 105;  // from Source::bitNumber104
inline constexpr std::size_t kConvertedMask106 = 106;  // from Source::bitNumber105
// Source byte 120's value, kept only when its flag bit is set.
inline constexpr std::size_t kConvertedFlagged110 = 110;

// The control offset keeps bits 2-15 (as a 14-bit value) and bits 16-23;
// the yarn offset is split into its two bytes.
inline constexpr int kControlRefShift = 2;
inline constexpr std::size_t kSourceControlHigh = Source::controlOffset + 2;  // bits 16-23
inline constexpr std::size_t kSourceYarnHigh = Source::yarnOffset + 1;

// Code map of a half's primary code; codes not listed pass through.
struct CodeMapping {
  std::uint8_t code;
  std::uint8_t result;
};
inline constexpr std::array<CodeMapping, 15> kCodeMap = {{
    {0, 0}, {1, 1}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {12, 12}, {13, 13},
    {15, 11}, {17, 20}, {18, 20}, {27, 22}, {28, 11}, {30, 24}, {31, 11},
}};

// The map as a table indexed by code, -1 where a code passes through: it is
// looked up 16 times a row.
constexpr std::array<std::int16_t, 256> MakeCodeLookup() {
  std::array<std::int16_t, 256> lookup{};
  lookup.fill(-1);
  for (const CodeMapping& mapping : kCodeMap) lookup[mapping.code] = mapping.result;
  return lookup;
}
inline constexpr std::array<std::int16_t, 256> kCodeLookup = MakeCodeLookup();

void WriteHeaderRow(ByteSpan header, ConstByteSpan sourceHeader, std::size_t rowCount) {
  header[Header::marker] = Header::kMarkerValue;
  header[Header::one1] = kHeaderOne;
  header[Header::one2] = kHeaderOne;
  header[Header::tag] = Header::kTag[0];
  header[Header::tag + 1] = Header::kTag[1];
  header[Header::sourceByte] = sourceHeader[Header::sourceHeaderByte];
  // A 16-bit field: tables beyond 65535 rows keep the low bits.
  PutLe16(header, Header::rowCount, static_cast<std::uint16_t>(rowCount));
}

// A half whose primary mask shares a needle with the other half's secondary
// mask takes the overlap code in both its codes.
void MarkOverlap(ByteSpan row, std::size_t half, std::size_t other) {
  const std::uint16_t mine = GetLe16(row, half + RowHalf::primaryMask);
  const std::uint16_t theirs = GetLe16(row, other + RowHalf::secondaryMask);
  if ((mine & theirs) != 0) {
    row[half + RowHalf::primaryCode] = kOverlapCode;
    row[half + RowHalf::secondaryCode] = kOverlapCode;
  }
}

// Next to a half with code 1, the other half's secondary entry is derived:
// its code from that half's own primary code (0, 8, 1 -> 4, 7, 6; others
// kept), its mask from the code-1 half's primary mask.
void FollowCodeOne(ByteSpan row, std::size_t codeOneHalf, std::size_t other) {
  std::uint8_t& secondary = row[other + RowHalf::secondaryCode];
  switch (row[other + RowHalf::primaryCode]) {
    case 0: secondary = 4; break;
    case 8: secondary = 7; break;
    case 1: secondary = 6; break;
    default: break;
  }
  PutLe16(row, other + RowHalf::secondaryMask, GetLe16(row, codeOneHalf + RowHalf::primaryMask));
}

void FixSection(ByteSpan row, std::size_t section) {
  const std::size_t f = knitrow::HalfOffset(section, 0);
  const std::size_t s = knitrow::HalfOffset(section, 1);

  MapRowCode(row[f + RowHalf::primaryCode], row[f + RowHalf::secondaryCode]);
  MapRowCode(row[s + RowHalf::primaryCode], row[s + RowHalf::secondaryCode]);

  const std::uint8_t firstCode = row[f + RowHalf::primaryCode];
  const std::uint8_t secondCode = row[s + RowHalf::primaryCode];
  if (firstCode == 7 && secondCode == 7) {
    MarkOverlap(row, f, s);
    MarkOverlap(row, s, f);
  } else if (firstCode == 1 && secondCode == 7) {
    MarkOverlap(row, f, s);
  } else if (firstCode == 7 && secondCode == 1) {
    MarkOverlap(row, s, f);
  }

  if (row[f + RowHalf::primaryCode] == 1) FollowCodeOne(row, f, s);
  if (row[s + RowHalf::primaryCode] == 1) FollowCodeOne(row, s, f);

  // Both codes of a half end equal: the secondary code, as the steps above left it.
  row[f + RowHalf::primaryCode] = row[f + RowHalf::secondaryCode];
  row[s + RowHalf::primaryCode] = row[s + RowHalf::secondaryCode];
}

}  // namespace

std::uint8_t BitNumberToMask(std::uint8_t sourceByte) {
  if ((sourceByte & kFlagBit) == 0) return 0;
  // Bit numbers count from 1 and wrap every 32; only bits 0-7 fit the byte.
  const unsigned position = ((sourceByte & kValueBits) + 31u) % 32u;
  return position < 8 ? static_cast<std::uint8_t>(1u << position) : 0;
}

void MapRowCode(std::uint8_t& code, std::uint8_t& companion) {
  const std::int16_t mapped = kCodeLookup[code];
  if (mapped < 0) return;
  code = static_cast<std::uint8_t>(mapped);
  companion = static_cast<std::uint8_t>(mapped);
}

void CopySections(ByteSpan convertedRow, ConstByteSpan sourceRow) {
  assert(convertedRow.size() >= kRowSize && sourceRow.size() >= kRowSize);
  constexpr std::size_t kSectionBytes = knitrow::kSectionCount * knitrow::kSectionSize;
  std::copy_n(sourceRow.begin(), kSectionBytes, convertedRow.begin());
  // The carrier bytes are not taken from the source: the yarn merge writes them.
  for (std::size_t half = 0; half < knitrow::kHalfCount; ++half) {
    convertedRow[knitrow::HalfOffset(half) + RowHalf::primaryCarrier] = 0;
    convertedRow[knitrow::HalfOffset(half) + RowHalf::secondaryCarrier] = 0;
  }
}

void FixSectionCodes(ByteSpan convertedRow) {
  assert(convertedRow.size() >= kRowSize);
  for (std::size_t section = 0; section < knitrow::kSectionCount; ++section) {
    FixSection(convertedRow, section);
  }
}

void ConvertRowTail(ByteSpan convertedRow, ConstByteSpan sourceRow) {
  assert(convertedRow.size() >= kRowSize && sourceRow.size() >= kRowSize);
  for (const ByteMove& move : kTailMoves) {
    convertedRow[move.converted] = static_cast<std::uint8_t>(sourceRow[move.source] & move.keep);
  }
  convertedRow[Con::alwaysSeven] = kDataRowSeven;
  convertedRow[kConvertedMask105] = BitNumberToMask(sourceRow[Source::bitNumber104]);
  convertedRow[kConvertedMask106] = BitNumberToMask(sourceRow[Source::bitNumber105]);
  const std::uint8_t flagged = sourceRow[Source::byte120];
  convertedRow[kConvertedFlagged110] =
      (flagged & kFlagBit) != 0 ? static_cast<std::uint8_t>(flagged & kValueBits) : std::uint8_t{0};

  // Bits 0-1 and 24-31 of the control offset are dropped.
  const unsigned controlLow = GetLe16(sourceRow, Source::controlOffset);
  PutLe16(convertedRow, Con::controlRef,
          static_cast<std::uint16_t>(controlLow >> kControlRefShift));
  convertedRow[Con::controlRefHigh] = sourceRow[kSourceControlHigh];
  convertedRow[Con::yarnRefLow] = sourceRow[Source::yarnOffset];
  convertedRow[Con::yarnRefHigh] = sourceRow[kSourceYarnHigh];
}

Status ConvertRowTable(MemberBytes& member, Diagnostics& diagnostics) {
  // Without a whole header row there is nowhere to put the header fields.
  if (member.size() < kRowSize) return MemberTooShort(member.size(), kRowSize);

  // Rows are converted in place: a converted row depends only on its own
  // source row (and the header row on the row count), so each source row
  // is set aside, its place cleared and the converted row written there.
  // A second table would cost as much memory again and, on first touch,
  // a page fault per 4 KiB. A trailing partial row is dropped.
  const std::size_t rowCount = knitrow::RowCount(member.size());
  member.resize(rowCount * kRowSize);
  const ByteSpan table = member;

  std::array<std::uint8_t, kRowSize> sourceRow;
  for (std::size_t r = 1; r < rowCount; ++r) {
    const ByteSpan row = knitrow::Row(table, r);
    std::copy(row.begin(), row.end(), sourceRow.begin());
    std::fill(row.begin(), row.end(), std::uint8_t{0});
    CopySections(row, sourceRow);
    FixSectionCodes(row);
    ConvertRowTail(row, sourceRow);
  }
  const ByteSpan header = knitrow::Row(table, 0);
  std::copy(header.begin(), header.end(), sourceRow.begin());
  std::fill(header.begin(), header.end(), std::uint8_t{0});
  WriteHeaderRow(header, sourceRow, rowCount);

  diagnostics.counters().rows = static_cast<std::uint32_t>(rowCount);
  return Status::Ok();
}

}  // namespace changetocon
