// Writes the bundled example package: a small knitting program holding all
// nine member kinds, built with the test package builder so that its bytes
// are reproducible. Usage: make_example OUTPUT.001
#include <cstdio>
#include <cstdint>
#include <string>

#include "Changetocon/core/ByteOrder.h"
#include "tests/support/PackageBuilder.h"

using changetocon::PutLe16;
using changetocon::PutLe32;
using changetocon::testing::Bytes;

namespace {

// Row 0 is the header, so the loops over rows start at 1 and leave its block zero. The yarn,
// control and row tables must share this count, because row r points at block r in the other two.
constexpr std::size_t kRows = 13;  // header row + 12 data rows

// Yarn blocks: one per data row, 4 + 10 * 3 bytes each.
Bytes YarnMember(std::size_t blockSize) {
  // blockSize must be at least 34, the end of the third entry; what lies beyond the entries stays
  // zero.
  Bytes yar(kRows * blockSize, 0);
  for (std::size_t row = 1; row < kRows; ++row) {
    const std::size_t block = row * blockSize;
    yar[block + 2] = 3;  // entries
    struct Entry {
      std::uint8_t list;
      std::uint16_t mask;
      std::uint16_t key;
    };
    // Row 1 gets masks 0x0002 and 0x0200 with keys 10 and 5; row 2 gets 0x0004 and 0x0400 with
    // keys 10 and 20. The third entry is the same in each row.
    const Entry entries[3] = {{1, static_cast<std::uint16_t>(1u << (row % 6)), 10},
                              {1, static_cast<std::uint16_t>(0x0100u << (row % 3)), static_cast<std::uint16_t>(20 - row % 2 * 15)},
                              {2, 0x0004, 7}};
    for (std::size_t e = 0; e < 3; ++e) {
      const std::size_t at = block + 4 + 10 * e;
      yar[at] = entries[e].list;
      PutLe16(yar, at + 1, entries[e].mask);
      PutLe16(yar, at + 6, entries[e].key);
    }
  }
  return yar;
}

// Control blocks: 20-byte header and 24-byte entries; even rows get two
// kind-1 entries, which makes the control table produce its ".dst".
Bytes ControlMember(std::size_t blockSize) {
  Bytes ctl(kRows * blockSize, 0);
  for (std::size_t row = 1; row < kRows; ++row) {
    const std::size_t block = row * blockSize;
    // Three entries end at byte 20 + 24 * 3 = 92, so blockSize must not be smaller than that.
    const std::uint32_t count = row % 2 == 0 ? 3 : 1;
    PutLe32(ctl, block + 8, count);
    for (std::uint32_t e = 0; e < count; ++e) {
      const std::size_t at = block + 20 + 24 * e;
      // Row 2 yields 200, 201, 202 here and 400, 401, 402 in the next field, so a value shows
      // which row and entry it came from.
      PutLe32(ctl, at + 0, 100 * static_cast<std::uint32_t>(row) + e);   // odd-row value
      PutLe32(ctl, at + 4, 200 * static_cast<std::uint32_t>(row) + e);   // even-row value
      PutLe32(ctl, at + 8, e == 0 ? 255 : 10 + e);                     // parameter
      PutLe32(ctl, at + 12, e < 2 ? 1 : 2);                            // kind
    }
  }
  return ctl;
}

// Both arguments must equal the block sizes given to YarnMember and ControlMember, or the offsets
// stored here miss the block starts.
Bytes RowTable(std::size_t yarnBlock, std::size_t controlBlock) {
  Bytes cnt(kRows * 128, 0);
  cnt[43] = 0x2A;
  const std::uint8_t codes[] = {1, 0, 7, 7, 8, 1, 17, 30, 0, 0, 28, 2};
  for (std::size_t row = 1; row < kRows; ++row) {
    const std::size_t r = row * 128;
    for (std::size_t half = 0; half < 8; ++half) {
      const std::size_t h = r + half * 10;
      // Eight halves fit below the step of 16, so no number repeats: row 1 has 16 to 23, row 2
      // starts at 32.
      PutLe16(cnt, h, static_cast<std::uint16_t>(row * 16 + half));
      // The start moves on by one code per row and wraps at 12: row 1 takes 0, 7, 7, 8.
      cnt[h + 2] = half < 4 ? codes[(row + half) % 12] : 0;
      PutLe16(cnt, h + 3, static_cast<std::uint16_t>(0x0003u << half));
      cnt[h + 6] = static_cast<std::uint8_t>(half);
      PutLe16(cnt, h + 7, static_cast<std::uint16_t>(0x0002u << half));
    }
    PutLe32(cnt, r + 88, static_cast<std::uint32_t>(row * controlBlock));
    cnt[r + 93] = static_cast<std::uint8_t>(0x80 | row);
    cnt[r + 98] = 5;
    cnt[r + 104] = static_cast<std::uint8_t>(0x80 | (row % 8 + 1));
    cnt[r + 105] = 0x03;
    // This offset has only 16 bits, unlike the 32-bit control offset above; the largest here is 12
    // * 40 = 480.
    PutLe16(cnt, r + 109, static_cast<std::uint16_t>(row * yarnBlock));
    cnt[r + 116] = 0x01;
    cnt[r + 119] = static_cast<std::uint8_t>(0x80 | 12);
    cnt[r + 120] = row % 2 == 0 ? 0x85 : 0x05;
  }
  return cnt;
}

// The size fields take up a whole leading row of 32 bytes, hence height + 1 rows and 544 bytes in
// total.
Bytes PatternImage() {
  const std::uint16_t width = 64, height = 16;
  const std::size_t rowBytes = width / 2;
  Bytes pat(rowBytes * (height + 1), 0);
  PutLe16(pat, 0, width);
  PutLe16(pat, 2, height);
  for (std::size_t i = rowBytes; i < pat.size(); ++i) pat[i] = static_cast<std::uint8_t>((i * 37) >> 3);
  return pat;
}

Bytes RowParameters() {
  Bytes prm(8 * 4, 0);
  const std::uint16_t records[3][3] = {{300, 2, 5}, {0, 7, 9}, {450, 12, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    PutLe16(prm, 8 * i, records[i][0]);
    PutLe16(prm, 8 * i + 2, records[i][1]);
    PutLe16(prm, 8 * i + 4, records[i][2]);
  }
  return prm;  // the fourth record is the end record
}

// Adding i / 512 makes successive 512-byte stretches differ; i * seed alone would repeat every 256
// bytes. With seed 3, byte 0 is 0 and byte 512 is 1.
Bytes ParameterTable(std::size_t size, unsigned seed) {
  Bytes table(size, 0);
  for (std::size_t i = 0; i < size; ++i) table[i] = static_cast<std::uint8_t>((i * seed + i / 512) & 0xFF);
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_example OUTPUT.001\n");
    return 64;
  }
  // Shared by the row table and the block builders so that offsets and blocks agree; 40 and 100
  // leave 6 and 8 spare bytes after the fullest blocks.
  const std::size_t yarnBlock = 40, controlBlock = 100;
  const Bytes text = changetocon::testing::ToBytes("example settings\n");
  const Bytes package = changetocon::testing::BuildPackage({
      {"example/EXAMPLE.CNT", RowTable(yarnBlock, controlBlock)},
      {"example/EXAMPLE.YAR", YarnMember(yarnBlock)},
      {"example/EXAMPLE.PRM", RowParameters()},
      {"example/EXAMPLE.CTL", ControlMember(controlBlock)},
      {"example/EXAMPLE.PAT", PatternImage()},
      {"example/EXAMPLE.SET", text},
      {"example/EXAMPLE.ppp", changetocon::testing::ToBytes("example ppp\n")},
      {"KNIT_DUMU_PARA.p", ParameterTable(6144, 3)},
      {"KNIT_SPEED_PARA.p", ParameterTable(2560, 5)},
      {"example/README.txt", changetocon::testing::ToBytes("not a member kind: ignored\n")},
  });
  changetocon::testing::WriteFile(argv[1], package);
  return 0;
}
