// Writes the seed corpora of the fuzz targets: small, well-formed members
// and packages that reach every converter, so that fuzzing starts deep.
// Usage: changetocon_fuzz_seeds DIRECTORY (normally fuzz/corpus); one
// subdirectory per target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/convert/ControlTable.h"
#include "Changetocon/convert/KnitRow.h"
#include "tests/support/PackageBuilder.h"

namespace {

namespace fs = std::filesystem;
using changetocon::PutLe16;
using changetocon::PutLe32;
using changetocon::testing::Bytes;
using changetocon::testing::Concat;
using changetocon::testing::TarBuilder;
using changetocon::testing::TarFormat;
using changetocon::testing::ToBytes;
namespace knitrow = changetocon::knitrow;
namespace ctl = changetocon::controltable;

// ".YAR" block and entry layout, as the yarn merge reads them.
namespace YarnBlock {
constexpr std::size_t entryCount = 2;
constexpr std::size_t entries = 4;
}  // namespace YarnBlock
namespace YarnEntry {
constexpr std::size_t list = 0;
constexpr std::size_t carrierMask = 1;  // 16-bit
constexpr std::size_t slotKey = 6;      // 16-bit
constexpr std::size_t kSize = 10;
}  // namespace YarnEntry

// ".PRM" record layout.
namespace ParamRecord {
constexpr std::size_t value = 0;
constexpr std::size_t row = 2;
constexpr std::size_t value2 = 4;  // 0 marks the end record
constexpr std::size_t kSize = 8;
}  // namespace ParamRecord

constexpr std::size_t kDataRows = 4;

// Where each data row's blocks lie in the ".YAR" and ".CTL" members below.
constexpr std::uint16_t kYarnBlockOffset[kDataRows] = {0, 0, 44, 104};
constexpr std::uint32_t kControlBlockOffset[kDataRows] = {0, 0, 116, 136};

Bytes RowTable() {
  Bytes table((1 + kDataRows) * knitrow::kRowSize, 0);
  changetocon::ByteSpan all(table);
  all[knitrow::Header::sourceHeaderByte] = 0x2A;
  for (std::size_t r = 1; r <= kDataRows; ++r) {
    const changetocon::ByteSpan row = knitrow::Row(all, r);
    for (std::size_t half = 0; half < knitrow::kHalfCount; ++half) {
      const std::size_t at = knitrow::HalfOffset(half);
      PutLe16(row, at + knitrow::RowHalf::word, static_cast<std::uint16_t>(0x100 * r + half));
      row[at + knitrow::RowHalf::primaryCode] = static_cast<std::uint8_t>((r + half) % 4);
      PutLe16(row, at + knitrow::RowHalf::primaryMask, static_cast<std::uint16_t>(1u << half));
      row[at + knitrow::RowHalf::secondaryCode] = static_cast<std::uint8_t>(half % 3);
    }
    PutLe32(row, knitrow::Source::controlOffset, kControlBlockOffset[r - 1]);
    PutLe16(row, knitrow::Source::yarnOffset, kYarnBlockOffset[r - 1]);
    row[knitrow::Source::bitNumber104] = static_cast<std::uint8_t>(0x80 | r);
    row[knitrow::Source::byte120] = static_cast<std::uint8_t>(0x80 | (r * 3));
    row[knitrow::Source::byte116] = 0x01;
  }
  return table;
}

struct YarnEntryValue {
  std::uint8_t list;
  std::uint16_t carrierMask;
  std::uint16_t slotKey;
};

void PutYarnBlock(Bytes& member, std::size_t offset, const std::vector<YarnEntryValue>& entries) {
  member.resize(std::max(member.size(), offset + YarnBlock::entries + entries.size() * YarnEntry::kSize));
  changetocon::ByteSpan block = changetocon::ByteSpan(member).subspan(offset);
  block[YarnBlock::entryCount] = static_cast<std::uint8_t>(entries.size());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const changetocon::ByteSpan entry = block.subspan(YarnBlock::entries + e * YarnEntry::kSize);
    entry[YarnEntry::list] = entries[e].list;
    PutLe16(entry, YarnEntry::carrierMask, entries[e].carrierMask);
    PutLe16(entry, YarnEntry::slotKey, entries[e].slotKey);
  }
}

Bytes YarnCarriers() {
  Bytes member;
  // Rows 1 and 2 share a block: two slots in list 1, out of order in row 2.
  PutYarnBlock(member, kYarnBlockOffset[0], {{1, 0x0004, 10}, {1, 0x0010, 20}, {2, 0x0100, 3}, {4, 0x8001, 1}});
  // Row 3: lists 2 and 3, carriers 1 and 9 (which set the row marker), a shared key.
  PutYarnBlock(member, kYarnBlockOffset[2],
               {{2, 0x0001, 5}, {2, 0x0002, 6}, {3, 0x0004, 7}, {3, 0x0040, 7}, {3, 0x0008, 9}, {1, 0x0000, 0}});
  // Row 4: an empty block.
  PutYarnBlock(member, kYarnBlockOffset[3], {});
  return member;
}

struct ControlEntryValue {
  std::int32_t odd;
  std::int32_t even;
  std::uint32_t parameter;
  std::uint32_t kind;
};

void PutControlBlock(Bytes& member, std::size_t offset, std::int32_t count,
                     const std::vector<ControlEntryValue>& entries) {
  member.resize(
      std::max(member.size(), offset + ctl::ControlBlock::entries + entries.size() * ctl::ControlEntry::kSize));
  changetocon::ByteSpan block = changetocon::ByteSpan(member).subspan(offset);
  PutLe32(block, ctl::ControlBlock::entryCount, static_cast<std::uint32_t>(count));
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const changetocon::ByteSpan entry = block.subspan(ctl::ControlBlock::entries + e * ctl::ControlEntry::kSize);
    PutLe32(entry, ctl::ControlEntry::oddValue, static_cast<std::uint32_t>(entries[e].odd));
    PutLe32(entry, ctl::ControlEntry::evenValue, static_cast<std::uint32_t>(entries[e].even));
    PutLe32(entry, ctl::ControlEntry::parameter, entries[e].parameter);
    PutLe32(entry, ctl::ControlEntry::kind, entries[e].kind);
  }
}

Bytes ControlTable() {
  Bytes member;
  // Rows 1 and 2: three kind-1 entries and one kind-2 entry, so a ".dst" is made.
  PutControlBlock(member, kControlBlockOffset[0], 4,
                  {{10, 20, 1, 1}, {11, 21, 255, 1}, {12, -1, 0x1FF, 1}, {13, 23, 4, 2}});
  // Row 3: no entries.
  PutControlBlock(member, kControlBlockOffset[2], 0, {});
  // Row 4: four kind-4 entries, one with a zero parameter that ends the passes.
  PutControlBlock(member, kControlBlockOffset[3], 4, {{1, 2, 3, 4}, {5, 6, 0, 4}, {7, 8, 9, 4}, {9, 9, 9, 7}});
  return member;
}

Bytes RowParameters() {
  const std::uint16_t records[][3] = {{7, 1, 5}, {0, 0, 9}, {8, 3, 1}, {9, 99, 2}, {6, 1, 3}, {0, 2, 0}};
  Bytes member(std::size(records) * ParamRecord::kSize, 0);
  for (std::size_t i = 0; i < std::size(records); ++i) {
    const changetocon::ByteSpan record = changetocon::ByteSpan(member).subspan(i * ParamRecord::kSize);
    PutLe16(record, ParamRecord::value, records[i][0]);
    PutLe16(record, ParamRecord::row, records[i][1]);
    PutLe16(record, ParamRecord::value2, records[i][2]);
  }
  return member;
}

Bytes PatternImage(std::uint16_t width, std::uint16_t height) {
  const std::size_t rowBytes = width / 2;
  Bytes member(std::max<std::size_t>(4, rowBytes * (height + 1)), 0);
  for (std::size_t i = 0; i < member.size(); ++i) member[i] = static_cast<std::uint8_t>(i * 7);
  PutLe16(member, 0, width);
  PutLe16(member, 2, height);
  return member;
}

// A parameter table of `size` bytes: each 512-byte block's 32 cells hold distinct values.
Bytes ParameterTable(std::size_t size) {
  Bytes member(size, 0);
  for (std::size_t block = 0; block * 512 < size; ++block)
    for (std::size_t cell = 0; cell < 32; ++cell) {
      const std::size_t at = block * 512 + 32 + 4 * cell;
      if (at + 2 <= size) PutLe16(member, at, static_cast<std::uint16_t>(block * 100 + cell));
    }
  return member;
}

// The member part of a two-member input: a 16-bit length, the row table, the member.
Bytes WithRowTable(const Bytes& rows, const Bytes& member) {
  Bytes prefix(2, 0);
  PutLe16(prefix, 0, static_cast<std::uint16_t>(rows.size()));
  return Concat({prefix, rows, member});
}

Bytes AllKinds(TarFormat format, const std::string& prefix) {
  TarBuilder tar(format);
  tar.Add(prefix + "knit.CNT", RowTable())
      .Add(prefix + "knit.YAR", YarnCarriers())
      .Add(prefix + "knit.PRM", RowParameters())
      .Add(prefix + "knit.CTL", ControlTable())
      .Add(prefix + "knit.PAT", PatternImage(16, 4))
      .Add(prefix + "knit.SET", "settings")
      .Add(prefix + "knit.ppp", "ppp")
      .Add("KNIT_DUMU_PARA.p", ParameterTable(5790))
      .Add("KNIT_SPEED_PARA.p", ParameterTable(2205));
  return changetocon::testing::Gzip(tar.Build());
}

// Members out of order, a zero-size member and a directory between them, a
// second member of a kind, names that unpack must refuse, and a member of no kind.
Bytes Awkward() {
  TarBuilder tar(TarFormat::Ustar);
  tar.Add("a.YAR", YarnCarriers())
      .Add("a.CTL", ControlTable())
      .Add("empty.SET", "")
      .AddDirectory("sub/")
      .Add("a.CNT", RowTable())
      .Add("b.CNT", RowTable())
      .Add("sub/c.SET", "in a folder")
      .Add("../escape.ppp", "outside")
      .Add("/absolute.ppp", "outside")
      .Add("notes.txt", Bytes(3000, 'n'))
      .AddWithSizeField("sized.SET", " 12 ", ToBytes("ten bytes!"));
  return changetocon::testing::Gzip(tar.Build(false), {.fileName = "awkward.tar"});
}

// A GNU base-256 size field.
std::string Base256(std::uint64_t value) {
  std::string field(12, '\0');
  field[0] = '\x80';
  for (int i = 11; i >= 4; --i, value >>= 8) field[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
  return field;
}

// Every header kind the walk steps over or reads specially: a GNU sparse
// member with extension headers, pax sparse 1.0, a folder entry with data,
// a pax size record over a zero header size, an empty pax path, a base-256
// size; the converted members between them.
Bytes HeaderKinds() {
  TarBuilder tar(TarFormat::Gnu);
  tar.AddGnuSparse("holes.SET", Bytes(1500, 's'), 2)
      .Add("knit.CNT", RowTable())
      .AddPaxHeader({{"GNU.sparse.major", "1"}, {"GNU.sparse.minor", "0"}, {"GNU.sparse.name", "holes.PAT"},
                     {"GNU.sparse.realsize", "9000"}})
      .Add("GNUSparseFile.0/holes.PAT", Concat({ToBytes("1\n0\n600\n"), Bytes(600, 'p')}))
      .AddWithSizeField("dump/", "00000000012", ToBytes(std::string_view("Yknit.YAR\0", 10)), 'D')
      .AddPaxHeader({{"size", std::to_string(YarnCarriers().size())}, {"path", "pax/knit.YAR"}})
      .AddWithSizeField("knit.YAR", "0", YarnCarriers())
      .AddPaxHeader({{"path", ""}})
      .Add("knit.CTL", ControlTable())
      .AddWithSizeField("knit.ppp", Base256(3), ToBytes("ppp"));
  return changetocon::testing::Gzip(tar.Build());
}

// Size fields the walk must refuse: letters, and a negative base-256 value.
Bytes DamagedSize(std::string_view sizeField) {
  return changetocon::testing::Gzip(
      TarBuilder().Add("knit.SET", "s").AddWithSizeField("knit.ppp", sizeField, ToBytes("ppp")).Build());
}

Bytes Flagged(std::uint8_t flags, const Bytes& package) { return Concat({Bytes{flags}, package}); }

void Write(const fs::path& directory, const std::string& name, const Bytes& bytes) {
  fs::create_directories(directory);
  changetocon::testing::WriteFile(directory / name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
    return 64;
  }
  const fs::path root = argv[1];
  const std::string longPrefix(110, 'd');
  const Bytes ustar = AllKinds(TarFormat::Ustar, "");
  // Bytes after the gzip member: junk, and the archive's second half in a gzip member of its own.
  const Bytes trailingJunk = Concat({ustar, ToBytes("bytes after the gzip member")});
  const Bytes splitInTwo = Concat(
      {changetocon::testing::Gzip(TarBuilder().Add("knit.CNT", RowTable()).Build(false)),
       changetocon::testing::Gzip(TarBuilder().Add("knit.SET", "settings").Add("knit.ppp", "ppp").Build())});
  const Bytes packages[] = {ustar,        AllKinds(TarFormat::Gnu, longPrefix + "/"),
                            AllKinds(TarFormat::Pax, "pax/"),
                            AllKinds(TarFormat::V7, ""),
                            Awkward(),    HeaderKinds(),
                            trailingJunk, splitInTwo,
                            DamagedSize("12x4"), DamagedSize(std::string(12, '\xFF'))};
  const char* packageNames[] = {"ustar",         "gnu-long-names", "pax",          "v7",
                                "awkward",       "header-kinds",   "trailing-junk", "split-in-two",
                                "size-not-octal", "size-negative"};
  for (std::size_t i = 0; i < std::size(packages); ++i) {
    Write(root / "convert_package", std::string(packageNames[i]) + "-flags3", Flagged(3, packages[i]));
    Write(root / "unpack_package", packageNames[i], packages[i]);
    Write(root / "gunzip", packageNames[i], packages[i]);
  }
  Write(root / "convert_package", "ustar-flags0", Flagged(0, packages[0]));
  Write(root / "convert_package", "awkward-list-flags3", Flagged(7, packages[4]));

  const Bytes rows = RowTable();
  Write(root / "row_table", "rows", rows);
  Write(root / "pattern_image", "w16-h4", PatternImage(16, 4));
  Write(root / "pattern_image", "w9-h3", PatternImage(9, 3));
  Write(root / "pattern_image", "w4-h2", PatternImage(4, 2));
  Write(root / "row_parameters", "rows-records", WithRowTable(rows, RowParameters()));
  Write(root / "yarn_merge", "rows-blocks", WithRowTable(rows, YarnCarriers()));
  Write(root / "yarn_merge", "no-rows", WithRowTable({}, YarnCarriers()));
  Write(root / "control_table", "rows-blocks", WithRowTable(rows, ControlTable()));
  Write(root / "parameter_tables", "both-minimum", ParameterTable(5790));
  Write(root / "parameter_tables", "speed-only", ParameterTable(2205));
  return 0;
}
