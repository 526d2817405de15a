// ".CTL" -> ".dst": one record per row whose control block has entries, and
// the rows' control references replaced by their record ordinals.
#include "Changetocon/convert/ControlTable.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/KnitRow.h"
#include "Changetocon/core/LargeBuffer.h"

namespace changetocon {
namespace {

namespace ct = controltable;
namespace kr = knitrow;

// One block's entries in DstEntry form. Slots past `filled` stay zero, so
// their zero parameter byte ends every emission walk there.
struct WorkingTable {
  std::array<std::uint8_t, ct::kWorkingTableSize> bytes{};
  std::size_t filled = 0;

  ByteSpan Slot(std::size_t i) {
    return ByteSpan(bytes).subspan(i * ct::DstEntry::kSize, ct::DstEntry::kSize);
  }
  // Only filled slots are ever written, so clearing them clears the table.
  void Clear() {
    std::fill_n(bytes.begin(), filled * ct::DstEntry::kSize, std::uint8_t{0});
    filled = 0;
  }
};

// Base code of an entry kind: kinds 1..4 are RowSections 0..3, first half.
std::optional<std::uint8_t> BaseCode(std::uint32_t kind) {
  if (kind < 1 || kind > ct::kKindCount) return std::nullopt;
  return static_cast<std::uint8_t>(2 * (kind - 1));
}

// Copies the block's entries into the table, the even-row value on even
// rows. Entries of other kinds take no slot. Returns false when entries
// were left unread because they run past the member or past the table.
bool FillWorkingTable(ConstByteSpan member, std::uint64_t block, std::int32_t count, bool evenRow,
                      WorkingTable& table) {
  for (std::int64_t e = 0; e < count; ++e) {
    const std::uint64_t at =
        block + ct::ControlBlock::entries + static_cast<std::uint64_t>(e) * ct::ControlEntry::kSize;
    if (!FitsIn(member, at, ct::ControlEntry::kSize)) return false;
    const ConstByteSpan entry = member.subspan(at, ct::ControlEntry::kSize);

    const std::optional<std::uint8_t> code = BaseCode(GetLe32(entry, ct::ControlEntry::kind));
    if (!code) continue;
    if (table.filled == ct::kWorkingSlots) return false;

    const std::uint32_t value =
        GetLe32(entry, evenRow ? ct::ControlEntry::evenValue : ct::ControlEntry::oddValue);
    std::uint32_t parameter = GetLe32(entry, ct::ControlEntry::parameter);
    if (parameter == ct::kParameterStandIn) parameter = ct::kParameterReplacement;

    const ByteSpan slot = table.Slot(table.filled++);
    PutLe16(slot, ct::DstEntry::value, static_cast<std::uint16_t>(value));
    slot[ct::DstEntry::code] = *code;
    slot[ct::DstEntry::parameter] = static_cast<std::uint8_t>(parameter);
  }
  return true;
}

// Filled slots per kind: index 0..3 counts base codes 0, 2, 4, 6.
std::array<std::size_t, ct::kKindCount> CountKinds(WorkingTable& table) {
  std::array<std::size_t, ct::kKindCount> counts{};
  for (std::size_t i = 0; i < table.filled; ++i) {
    const std::uint8_t code = table.Slot(i)[ct::DstEntry::code];
    ++counts[code / 2];
  }
  return counts;
}

// Even rows run each kind's entries backwards. The runs are taken by
// position (kind 1 from slot 0, then kind 2, ...), which is each kind's
// own entries when the block lists them grouped by kind in ascending order.
void ReverseRuns(WorkingTable& table, const std::array<std::size_t, ct::kKindCount>& counts) {
  std::size_t start = 0;
  for (const std::size_t length : counts) {
    for (std::size_t t = 0; t < length / 2; ++t) {
      std::swap_ranges(table.Slot(start + t).begin(), table.Slot(start + t).end(),
                       table.Slot(start + length - 1 - t).begin());
    }
    start += length;
  }
}

void Append(std::vector<std::uint8_t>& output, ConstByteSpan bytes) {
  output.insert(output.end(), bytes.begin(), bytes.end());
}

// One pass per half with a nonzero primary code; a section's entries go out
// with code 2s in its first half's pass and 2s+1 in its second half's.
void EmitRecordEntries(ConstByteSpan row, WorkingTable& table, std::vector<std::uint8_t>& output) {
  for (std::size_t half = 0; half < kr::kHalfCount; ++half) {
    if (row[kr::HalfOffset(half) + kr::RowHalf::primaryCode] == 0) continue;
    const auto sectionCode = static_cast<std::uint8_t>(half / 2 * 2);
    const bool secondHalf = half % 2 == 1;
    for (std::size_t i = 0; i < ct::kWorkingSlots; ++i) {
      const ByteSpan slot = table.Slot(i);
      if (slot[ct::DstEntry::parameter] == 0) break;
      if (slot[ct::DstEntry::code] != sectionCode) continue;
      // The code stays rewritten: later passes look only for even codes.
      if (secondHalf) slot[ct::DstEntry::code] = static_cast<std::uint8_t>(sectionCode + 1);
      Append(output, slot);
    }
  }
}

// The block's byte offset, as the row table converter split it.
std::uint64_t BlockOffset(ConstByteSpan row) {
  return std::uint64_t{4} * GetLe16(row, kr::Con::controlRef) + std::uint64_t{65536} * row[kr::Con::controlRefHigh];
}

constexpr std::size_t kPrefetchRows = 8;

void PrefetchForRead([[maybe_unused]] const std::uint8_t* address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#endif
}

void ClearControlFields(ByteSpan row) {
  PutLe16(row, kr::Con::controlRef, 0);
  row[kr::Con::controlRefHigh] = 0;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ConvertControlTable(ByteSpan table, ConstByteSpan member,
                                                             Diagnostics& diagnostics) {
  // The rows are rewritten in place: the only failure is running out of
  // memory, which fails the whole package, so nothing needs undoing.
  // Without a converted row table there are no rows, and no ".dst".
  const std::size_t rowCount = kr::RowCount(table.size());

  std::vector<std::uint8_t> output;
  // A record is rarely much longer than its block, so the member's length
  // is a fair first guess; the output grows past it as needed.
  output.reserve(ct::DstHeader::kSize + member.size());
  AdviseLargePages(output);
  output.resize(ct::DstHeader::kSize, 0);
  std::copy(std::begin(ct::DstHeader::kMagic), std::end(ct::DstHeader::kMagic),
            output.begin() + ct::DstHeader::magic);
  std::copy(std::begin(ct::DstHeader::kVersion), std::end(ct::DstHeader::kVersion),
            output.begin() + ct::DstHeader::version);

  WorkingTable working;
  std::uint32_t records = 0;
  bool evenRow = false;  // toggled on every row: clear in rows 1, 3, 5, ...
  bool produce = false;  // some block has two or more entries of one kind

  for (std::size_t r = 1; r < rowCount; ++r, evenRow = !evenRow) {
    const ByteSpan row = kr::Row(table, r);
    const std::uint64_t block = BlockOffset(row);
    ClearControlFields(row);
    // Rows name blocks all over the member: ask for a later row's block
    // now, so that it is in the cache by the time that row comes.
    if (r + kPrefetchRows < rowCount) {
      const std::uint64_t ahead = BlockOffset(kr::Row(table, r + kPrefetchRows));
      if (ahead < member.size()) PrefetchForRead(member.data() + ahead);
    }

    std::int32_t count = 0;
    if (FitsIn(member, block, ct::ControlBlock::kHeadSize)) {
      count = static_cast<std::int32_t>(GetLe32(member, block + ct::ControlBlock::entryCount));
    } else {
      diagnostics.Warn({.kind = WarningKind::ControlBlockOutside,
                        .row = static_cast<std::uint32_t>(r),
                        .count = member.size(),
                        .offset = block});
    }
    if (count <= 0) continue;

    // Ordinals count records; they wrap at 16 bits like the field.
    PutLe16(row, kr::Con::controlRef, static_cast<std::uint16_t>(records++));
    row[kr::Con::controlMarkByte] |= kr::Con::kControlMark;
    Append(output, ct::kRecordMarker);

    working.Clear();
    if (!FillWorkingTable(member, block, count, evenRow, working)) {
      diagnostics.Warn({.kind = WarningKind::ControlEntriesTruncated,
                        .row = static_cast<std::uint32_t>(r),
                        .count = working.filled,
                        .declared = static_cast<std::uint32_t>(count)});
    }
    const auto counts = CountKinds(working);
    for (const std::size_t c : counts) produce = produce || c >= 2;
    if (evenRow) ReverseRuns(working, counts);
    EmitRecordEntries(row, working, output);
  }

  ConversionCounters& counters = diagnostics.counters();
  if (produce) {
    PutLe32(ByteSpan(output), ct::DstHeader::bodyLength,
            static_cast<std::uint32_t>(output.size() - ct::DstHeader::kSize));
    counters.controlRecords = records;
    counters.dstProduced = true;
    return output;
  }

  // No block repeats a kind: there is no ".dst", and no row may keep an
  // ordinal or a mark that points into one.
  for (std::size_t r = 1; r < rowCount; ++r) {
    const ByteSpan row = kr::Row(table, r);
    ClearControlFields(row);
    row[kr::Con::controlMarkByte] &= static_cast<std::uint8_t>(~kr::Con::kControlMark);
  }
  counters.controlRecords = 0;
  counters.dstProduced = false;
  return std::nullopt;
}

}  // namespace changetocon
