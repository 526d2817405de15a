// ".YAR" yarn carrier merge. Each data row of the converted row table points
// (yarnRefLow/High) at a block of entries in the ".YAR" member; the entries
// are gathered into four carrier lists, and the row receives the lists'
// carrier sets (bit-reversed) and, when some list has two or more slots, one
// carrier byte per slot plus the carrier marker. The member itself is left
// as stored: it is written out as the ".yar" file.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"

namespace changetocon {
namespace {

// A row's block in the ".YAR" member: a 4-byte header, then N entries.
namespace YarnBlock {
inline constexpr std::size_t entryCount = 2;  // N, 8-bit; bytes 0, 1 and 3 are not read
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::size_t entries = kHeaderSize;
}  // namespace YarnBlock

namespace YarnEntry {
inline constexpr std::size_t list = 0;         // carrier list number, 1 to 4
inline constexpr std::size_t carrierLow = 1;   // carriers 1-8, bit 0 = carrier 1
inline constexpr std::size_t carrierHigh = 2;  // carriers 9-16, bit 0 = carrier 9
inline constexpr std::size_t slotKey = 6;      // 16-bit; bytes 3-5 and 8-9 are not read
inline constexpr std::size_t kSize = 10;
}  // namespace YarnEntry

inline constexpr std::size_t kListCount = 4;
inline constexpr std::size_t kMaxSlots = 16;

// Where a list's slots go in the row: list 1 in the primary carriers of the
// eight halves, list 2 in the secondary carriers, list 3 in the primary
// carriers of halves 4-7 (shared with list 1's slots 4-7). List 4 has none.
struct SlotPlaces {
  std::size_t firstHalf;
  std::size_t halfCount;
  std::size_t carrierField;
};
inline constexpr std::array<SlotPlaces, 3> kPlaces = {{
    {0, knitrow::kHalfCount, knitrow::RowHalf::primaryCarrier},
    {0, knitrow::kHalfCount, knitrow::RowHalf::secondaryCarrier},
    {4, 4, knitrow::RowHalf::primaryCarrier},
}};

// Added to the slot number in the carrier marker; list 3's is 17, not 16.
inline constexpr std::array<int, kListCount> kMarkerListOffset = {0, 8, 17, 0};
inline constexpr std::uint8_t kCarrierMarkerSet = 0x80;

struct CarrierSlot {
  std::uint16_t slotKey = 0;
  std::uint8_t firstCarrier = 0;   // 0 for none, else 1 to 16
  std::uint8_t secondCarrier = 0;  // 0 for none, else 1 to 16
};

struct CarrierList {
  std::size_t slotCount = 0;
  std::array<CarrierSlot, kMaxSlots> slots{};
  std::uint8_t lowerMask = 0;  // OR of the entries' carriers 1-8
  std::uint8_t upperMask = 0;  // OR of the entries' carriers 9-16
};

using CarrierLists = std::array<CarrierList, kListCount>;

// What one row's merge needs besides the row itself.
struct MergeContext {
  ConstByteSpan member;
  Diagnostics& diagnostics;
  // The bit number of the latest entry with a carrier; kept across entries
  // and rows for the whole merge, as the carrier marker depends on it.
  int lastBitNumber = 0;
};

// Gathers one entry into its list and returns the new row marker (or the
// old one). An entry the lists have no room for is dropped whole.
int GatherEntry(ConstByteSpan entry, std::uint32_t rowIndex, CarrierLists& lists, int rowMarker,
                MergeContext& context) {
  const std::uint8_t listNumber = entry[YarnEntry::list];
  if (listNumber < 1 || listNumber > kListCount) {
    context.diagnostics.Warn({.kind = WarningKind::YarnEntrySkipped,
                              .row = rowIndex,
                              .list = listNumber});
    return rowMarker;
  }
  CarrierList& list = lists[listNumber - 1];
  const std::size_t countBefore = list.slotCount;
  const std::uint8_t low = entry[YarnEntry::carrierLow];
  const std::uint8_t high = entry[YarnEntry::carrierHigh];
  const std::uint16_t key = GetLe16(entry, YarnEntry::slotKey);

  // The slot takes the mask's lowest carrier only; the masks keep them all.
  int bitNumber = 0;
  int carrier = 0;
  if (low != 0) {
    bitNumber = LowestSetBitNumber(low);
    carrier = bitNumber;
  } else if (high != 0) {
    bitNumber = LowestSetBitNumber(high);
    carrier = bitNumber + 8;
  }

  // Entries of one list with equal keys share a slot; an empty mask always
  // opens a slot of its own.
  CarrierSlot* joined = nullptr;
  if (carrier != 0) {
    for (std::size_t s = 0; s < countBefore && joined == nullptr; ++s) {
      if (list.slots[s].slotKey == key) joined = &list.slots[s];
    }
  }
  if (joined == nullptr && countBefore == kMaxSlots) {
    context.diagnostics.Warn({.kind = WarningKind::YarnEntrySkipped,
                              .row = rowIndex,
                              .list = listNumber,
                              .listFull = true});
    return rowMarker;
  }

  list.lowerMask |= low;
  list.upperMask |= high;
  if (carrier != 0) {
    context.lastBitNumber = bitNumber;
    if (joined != nullptr) {
      joined->secondCarrier = static_cast<std::uint8_t>(carrier);  // firstCarrier stays
    } else {
      list.slots[countBefore] = CarrierSlot{key, static_cast<std::uint8_t>(carrier), 0};
      list.slotCount = countBefore + 1;
    }
  } else {
    list.slots[countBefore] = CarrierSlot{};
    list.slotCount = countBefore + 1;
  }

  // The marker test reads the carried-over bit number, so an empty entry
  // after a carrier 1 or 9 (even from an earlier row) sets it too.
  if (context.lastBitNumber == 1) {
    return static_cast<int>(countBefore) + 1 + kMarkerListOffset[listNumber - 1];
  }
  return rowMarker;
}

// Rows alternate direction: an odd row wants each list's first two keys
// ascending, an even row descending. Equal keys are in order either way.
bool ListsOutOfOrder(const CarrierLists& lists, std::uint32_t rowIndex) {
  const bool evenRow = rowIndex % 2 == 0;
  for (std::size_t l = 0; l < kPlaces.size(); ++l) {
    if (lists[l].slotCount < 2) continue;
    const std::uint16_t key0 = lists[l].slots[0].slotKey;
    const std::uint16_t key1 = lists[l].slots[1].slotKey;
    if (evenRow ? key0 < key1 : key0 > key1) return true;
  }
  return false;
}

// One byte per slot: low nibble firstCarrier - 1, high nibble secondCarrier - 1.
// A first carrier replaces the byte; a second carrier is ORed on top, so a
// slot without a first carrier adds only its high nibble to what is there.
void WriteCarrierByte(std::uint8_t& place, const CarrierSlot& slot) {
  if (slot.firstCarrier != 0) place = static_cast<std::uint8_t>(slot.firstCarrier - 1);
  if (slot.secondCarrier != 0) place |= static_cast<std::uint8_t>((slot.secondCarrier - 1) << 4);
}

// Returns true when the row received its carrier bytes and marker.
bool MergeRow(ByteSpan row, std::uint32_t rowIndex, MergeContext& context) {
  namespace Con = knitrow::Con;
  CarrierLists lists{};
  int rowMarker = 0;

  const std::size_t blockOffset =
      row[Con::yarnRefLow] + (static_cast<std::size_t>(row[Con::yarnRefHigh]) << 8);
  row[Con::yarnRefLow] = 0;
  row[Con::yarnRefHigh] = 0;

  // A block header outside the member reads as a block without entries;
  // entries past the member's end are cut off, the ones before them kept.
  std::size_t entryCount = 0;
  bool truncated = false;
  if (!FitsIn(context.member, blockOffset, YarnBlock::kHeaderSize)) {
    context.diagnostics.Warn({.kind = WarningKind::YarnBlockOutside,
                              .row = rowIndex,
                              .offset = blockOffset});
  } else {
    const std::size_t declared = context.member[blockOffset + YarnBlock::entryCount];
    const std::size_t room =
        (context.member.size() - blockOffset - YarnBlock::kHeaderSize) / YarnEntry::kSize;
    entryCount = std::min(declared, room);
    truncated = declared > room;
  }
  for (std::size_t e = 0; e < entryCount; ++e) {
    const std::size_t entryOffset = blockOffset + YarnBlock::entries + e * YarnEntry::kSize;
    rowMarker = GatherEntry(context.member.subspan(entryOffset, YarnEntry::kSize), rowIndex, lists,
                            rowMarker, context);
  }
  if (truncated) {
    context.diagnostics.Warn({.kind = WarningKind::YarnEntriesTruncated,
                              .row = rowIndex,
                              .count = entryCount,
                              .offset = blockOffset});
  }

  // The machine reads carrier sets with carrier 1 (or 9) in bit 7.
  for (std::size_t k = 0; k < kListCount; ++k) {
    const std::size_t entry = Con::carrierMasks + k * Con::kCarrierMaskEntrySize;
    std::uint8_t upper = lists[k].upperMask;
    std::uint8_t lower = lists[k].lowerMask;
    ReverseBitOrder(upper);
    ReverseBitOrder(lower);
    row[entry + Con::upperCarriers] = upper;
    row[entry + Con::lowerCarriers] = lower;
  }

  // Carrier bytes and the marker are only for rows that switch carriers
  // within a list; list 4 has no carrier bytes and does not count.
  const bool switchesCarriers = std::any_of(
      lists.begin(), lists.begin() + kPlaces.size(),
      [](const CarrierList& list) { return list.slotCount >= 2; });
  if (!switchesCarriers) return false;

  row[Con::carrierMarker] = static_cast<std::uint8_t>(kCarrierMarkerSet | (rowMarker & 0xFF));

  if (ListsOutOfOrder(lists, rowIndex)) {
    for (std::size_t l = 0; l < kPlaces.size(); ++l) {
      std::reverse(lists[l].slots.begin(), lists[l].slots.begin() + lists[l].slotCount);
    }
  }

  // List 3 comes last, so on the places it shares with list 1 it writes on
  // top of list 1. Slots beyond a list's places have nowhere to go.
  for (std::size_t l = 0; l < kPlaces.size(); ++l) {
    const SlotPlaces& places = kPlaces[l];
    const std::size_t written = std::min(lists[l].slotCount, places.halfCount);
    for (std::size_t s = 0; s < written; ++s) {
      const std::size_t byte = knitrow::HalfOffset(places.firstHalf + s) + places.carrierField;
      WriteCarrierByte(row[byte], lists[l].slots[s]);
    }
  }
  return true;
}

// Every byte with its bits in reverse order: ten lookups a row.
constexpr std::array<std::uint8_t, 256> MakeReversedBytes() {
  std::array<std::uint8_t, 256> reversed{};
  for (unsigned value = 0; value < 256; ++value) {
    for (unsigned b = 0; b < 8; ++b) {
      if (value & (1u << b)) reversed[value] = static_cast<std::uint8_t>(reversed[value] | (1u << (7 - b)));
    }
  }
  return reversed;
}
constexpr std::array<std::uint8_t, 256> kReversedBytes = MakeReversedBytes();

}  // namespace

void ReverseBitOrder(std::uint8_t& value) { value = kReversedBytes[value]; }

int LowestSetBitNumber(std::uint8_t value) { return value == 0 ? 0 : std::countr_zero(value) + 1; }

void MergeYarnCarriers(ByteSpan rows, ConstByteSpan yarn, Diagnostics& diagnostics) {
  MergeContext context{.member = yarn, .diagnostics = diagnostics};
  // Row 0 is the header row; it has no yarn reference. Without a converted
  // row table there are no rows, and nothing is merged.
  const std::size_t rowCount = knitrow::RowCount(rows.size());
  for (std::size_t r = 1; r < rowCount; ++r) {
    if (MergeRow(knitrow::Row(rows, r), static_cast<std::uint32_t>(r), context)) {
      ++diagnostics.counters().yarnRows;
    }
  }
}

}  // namespace changetocon
