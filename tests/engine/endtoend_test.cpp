// A package holding all nine member kinds, converted with flags 3; every
// output is checked against bytes worked out by hand from the formats.
#include <gtest/gtest.h>

#include <map>

#include "Changetocon/api/Changetocon.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::Put16;
using testing::Put32;
using testing::TempDir;
using testing::ToBytes;

void PutBytes(Bytes& bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
  for (std::uint8_t value : values) bytes.at(at++) = value;
}

// Header row, and two data rows that share one yarn block and one control block.
Bytes SourceRowTable() {
  Bytes cnt(3 * 128, 0);
  cnt[43] = 0x5A;
  const std::size_t r1 = 128, r2 = 256;
  // Row 1, section 0: first half code 1, second half code 0.
  PutBytes(cnt, r1 + 0, {0x34, 0x12, 1, 0x03, 0x00, 0x00, 9, 0x10, 0x00, 0xEE});
  PutBytes(cnt, r1 + 10, {0x78, 0x56, 0, 0x00, 0x01, 0x00, 3, 0x20, 0x00, 0x00});
  Put32(cnt, r1 + 88, 0x20);  // control block at 32
  cnt[r1 + 93] = 0x85;
  cnt[r1 + 98] = 0x11;
  cnt[r1 + 99] = 0x22;
  cnt[r1 + 100] = 0x33;
  cnt[r1 + 101] = 0x44;
  cnt[r1 + 104] = 0x83;
  cnt[r1 + 105] = 0x88;
  cnt[r1 + 107] = 0x55;
  cnt[r1 + 114] = 0x66;
  cnt[r1 + 115] = 0x77;
  cnt[r1 + 116] = 0x08;
  cnt[r1 + 118] = 0x99;
  cnt[r1 + 119] = 0xFF;
  cnt[r1 + 120] = 0x85;
  cnt[r1 + 122] = 0x81;
  Put32(cnt, r2 + 88, 0x20);
  return cnt;
}

Bytes ExpectedRowTable() {
  Bytes con(3 * 128, 0);
  PutBytes(con, 4, {0xAA, 1, 1, 'V', 'X'});
  con[15] = 0x5A;
  Put16(con, 98, 3);
  PutBytes(con, 122, {0xAA, 0xAA, 0x00, 0x00, 0xBB, 0xBB});  // parameter record for row 0
  const std::size_t r1 = 128, r2 = 256;
  // Code 1 beside code 0: the second half becomes 4 and takes the first half's mask.
  // Carrier bytes: list 1 carriers 3 and 5 in key order (odd row).
  PutBytes(con, r1 + 0, {0x34, 0x12, 1, 0x03, 0x00, 0x02, 1, 0x10, 0x00, 0x00});
  PutBytes(con, r1 + 10, {0x78, 0x56, 4, 0x00, 0x01, 0x04, 4, 0x03, 0x00, 0x00});
  con[r1 + 81] = 0x28;  // carriers 3 and 5, bit-reversed
  con[r1 + 92] = 0x11;
  con[r1 + 93] = 0x05;
  con[r1 + 97] = 7;
  con[r1 + 100] = 0x33;
  con[r1 + 101] = 0x44;
  con[r1 + 102] = 0x22;
  con[r1 + 103] = 0x66;
  con[r1 + 104] = 0x77;
  con[r1 + 105] = 0x04;
  con[r1 + 106] = 0x80;
  con[r1 + 107] = 0x55;
  Put16(con, r1 + 108, 0);  // ordinal 0
  con[r1 + 110] = 0x05;
  con[r1 + 112] = 0x01;
  con[r1 + 116] = 0x18;  // control mark added
  con[r1 + 119] = 0x99;
  con[r1 + 120] = 0x7F;
  con[r1 + 121] = 0x80;
  PutBytes(con, r1 + 122, {0x02, 0x01, 0x01, 0x00, 0x04, 0x03});
  // Row 2 (even): the same yarn block in reverse key order; ordinal 1.
  con[r2 + 5] = 0x04;
  con[r2 + 15] = 0x02;
  con[r2 + 81] = 0x28;
  con[r2 + 97] = 7;
  Put16(con, r2 + 108, 1);
  con[r2 + 116] = 0x10;
  con[r2 + 121] = 0x80;
  return con;
}

Bytes YarnMember() {
  Bytes yar(24, 0);
  yar[2] = 2;
  PutBytes(yar, 4, {1, 0x04, 0x00, 0, 0, 0, 10, 0, 0, 0});  // list 1, carrier 3, key 10
  PutBytes(yar, 14, {1, 0x10, 0x00, 0, 0, 0, 20, 0, 0, 0});  // list 1, carrier 5, key 20
  return yar;
}

Bytes ParameterMember() {
  Bytes prm(32, 0);
  PutBytes(prm, 0, {0x02, 0x01, 1, 0, 0x04, 0x03, 0xFF, 0xFF});
  PutBytes(prm, 8, {7, 0, 5, 0, 9, 0, 0, 0});  // row 5 is outside the table: skipped
  PutBytes(prm, 16, {0xAA, 0xAA, 0, 0, 0xBB, 0xBB, 0, 0});
  return prm;  // then the end record
}

Bytes ControlMember() {
  Bytes ctl(32 + 20 + 3 * 24, 0);
  Put32(ctl, 32 + 8, 3);
  const std::uint32_t entries[3][4] = {{0x11, 0x21, 255, 1}, {0x12, 0x22, 0x1FF, 1}, {0x13, 0x23, 5, 2}};
  for (std::size_t e = 0; e < 3; ++e)
    for (std::size_t f = 0; f < 4; ++f) Put32(ctl, 52 + 24 * e + 4 * f, entries[e][f]);
  return ctl;
}

Bytes ExpectedDst() {
  return {0x4D, 0x48, 0x01, 0x02, 0x20, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0,
          0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
          // row 1: both kind-1 entries for the first half (code 0), then again for the second (code 1)
          0xFF, 0xFF, 0xFF, 0xFF, 0x11, 0x00, 0x00, 0x00, 0x00, 0x63, 0x12, 0x00, 0x00, 0x00, 0x00, 0xFF,
          0x11, 0x00, 0x00, 0x00, 0x01, 0x63, 0x12, 0x00, 0x00, 0x00, 0x01, 0xFF,
          // row 2: all primary codes zero, so the record is its marker alone
          0xFF, 0xFF, 0xFF, 0xFF};
}

Bytes Pattern(Bytes& expectedDat) {
  Bytes pat = {0x09, 0x00, 0x03, 0x00};  // width 9, height 3: rows of 4 bytes
  for (std::uint8_t b = 0x10; b < 0x1C; ++b) pat.push_back(b);
  pat.push_back(0xEE);  // past the last image row
  pat.push_back(0xEE);
  expectedDat = {0x09, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (std::uint8_t b = 0x10; b < 0x1C; ++b) expectedDat.push_back(b);
  return pat;
}

Bytes Filled(std::size_t size, unsigned multiplier) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * multiplier) % 251);
  return bytes;
}

// The stitch table takes 16-bit values from blocks 0-3 and 8-11; output block 4 stays zero.
Bytes ExpectedStitch(const Bytes& member) {
  Bytes stp(576, 0);
  const int sourceBlock[9] = {0, 1, 2, 3, -1, 8, 9, 10, 11};
  for (std::size_t b = 0; b < 9; ++b)
    for (std::size_t j = 0; sourceBlock[b] >= 0 && j < 32; ++j) {
      const std::size_t from = 512 * sourceBlock[b] + 32 + 4 * j;
      stp[64 * b + 2 * j] = member[from];
      stp[64 * b + 2 * j + 1] = member[from + 1];
    }
  return stp;
}

// The speed table takes bytes from blocks 0, 1, 2 and 4; output blocks 0 and 2 stay zero.
Bytes ExpectedSpeed(const Bytes& member) {
  Bytes spd(192, 0);
  const int sourceBlock[6] = {-1, 0, -1, 1, 2, 4};
  for (std::size_t b = 0; b < 6; ++b)
    for (std::size_t j = 0; sourceBlock[b] >= 0 && j < 32; ++j)
      spd[32 * b + j] = member[512 * sourceBlock[b] + 32 + 4 * j];
  return spd;
}

// Both ways to inflate a package must give the same bytes: read whole and
// inflated in one call, its members lent to the converters in place, or
// streamed, its members copied out.
TEST(EndToEnd, AllNineKindsWithFlags3) {
  for (const std::uint64_t wholeInflateLimit : {kDefaultWholeInflateLimit, std::uint64_t{0}}) {
    SCOPED_TRACE(wholeInflateLimit == 0 ? "streamed" : "inflated in one call");
    EngineOptions options;
    options.wholeInflateLimit = wholeInflateLimit;
    Bytes expectedDat;
    const Bytes stitch = Filled(5790, 7);
    const Bytes speed = Filled(2205, 13);
    const Bytes pattern = Pattern(expectedDat);
    TempDir dir;
    testing::WriteFile(dir / "job.001", testing::BuildPackage({{"job/JOB.CNT", SourceRowTable()},
                                                               {"job/JOB.YAR", YarnMember()},
                                                               {"job/JOB.PRM", ParameterMember()},
                                                               {"job/JOB.CTL", ControlMember()},
                                                               {"job/JOB.PAT", pattern},
                                                               {"job/JOB.SET", ToBytes("settings")},
                                                               {"job/JOB.ppp", ToBytes("ppp-bytes")},
                                                               {"KNIT_DUMU_PARA.p", stitch},
                                                               {"KNIT_SPEED_PARA.p", speed}}));
    const Report report = ConvertPackage(dir / "job.001", std::nullopt, ConvertOptions{}, options);
    ASSERT_TRUE(report.ok()) << static_cast<int>(report.errors.at(0).kind) << report.errors.at(0).member;
    EXPECT_TRUE(report.warnings.empty());
    std::vector<std::string> order;
    for (const fs::path& path : report.written) order.push_back(path.filename().string());
    EXPECT_EQ(order, (std::vector<std::string>{"job.con", "job.dat", "job.yar", "job.set", "job.prm", "job.dst",
                                               "job.ppp", "job.stp", "job.spd"}));

    const Bytes con = testing::ReadFile(dir / "job.con");
    const Bytes expectedCon = ExpectedRowTable();
    ASSERT_EQ(con.size(), expectedCon.size());
    for (std::size_t i = 0; i < con.size(); ++i)
      EXPECT_EQ(con[i], expectedCon[i]) << "row " << i / 128 << " byte " << i % 128;
    EXPECT_EQ(testing::ReadFile(dir / "job.dst"), ExpectedDst());
    EXPECT_EQ(testing::ReadFile(dir / "job.dat"), expectedDat);
    EXPECT_EQ(testing::ReadFile(dir / "job.yar"), YarnMember());
    EXPECT_EQ(testing::ReadFile(dir / "job.prm"), ParameterMember());
    EXPECT_EQ(testing::ReadFile(dir / "job.set"), ToBytes("settings"));
    EXPECT_EQ(testing::ReadFile(dir / "job.ppp"), ToBytes("ppp-bytes"));
    EXPECT_EQ(testing::ReadFile(dir / "job.stp"), ExpectedStitch(stitch));
    EXPECT_EQ(testing::ReadFile(dir / "job.spd"), ExpectedSpeed(speed));

    const ConversionCounters& counters = report.packages.at(0).counters;
    EXPECT_EQ(counters.rows, 3u);
    EXPECT_EQ(counters.yarnRows, 2u);
    EXPECT_EQ(counters.parameterRecords, 2u);
    EXPECT_EQ(counters.controlRecords, 2u);
    EXPECT_TRUE(counters.dstProduced);
  }
}

// The member order decides what reaches the rows: members that patch the
// row table before the row table itself leave it untouched.
TEST(EndToEnd, MembersBeforeTheRowTableDoNotReachItsRows) {
  TempDir dir;
  testing::WriteFile(dir / "job.001", testing::BuildPackage({{"JOB.YAR", YarnMember()},
                                                             {"JOB.PRM", ParameterMember()},
                                                             {"JOB.CTL", ControlMember()},
                                                             {"JOB.CNT", SourceRowTable()}}));
  const Report report = ConvertPackage(dir / "job.001", std::nullopt, ConvertOptions{});
  ASSERT_TRUE(report.ok());
  EXPECT_FALSE(fs::exists(dir / "job.dst"));
  EXPECT_EQ(testing::ReadFile(dir / "job.yar"), YarnMember());
  EXPECT_EQ(testing::ReadFile(dir / "job.prm"), ParameterMember());
  const Bytes con = testing::ReadFile(dir / "job.con");
  ASSERT_EQ(con.size(), 3u * 128);
  // Row 1 keeps its control reference (0x20 >> 2 = 8), no carriers, no parameters, no mark.
  EXPECT_EQ(con[128 + 108], 8);
  EXPECT_EQ(con[128 + 116], 0x08);
  EXPECT_EQ(con[128 + 5], 0);
  EXPECT_EQ(con[128 + 81], 0);
  EXPECT_EQ(con[128 + 121], 0);
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t i = 122; i < 128; ++i) EXPECT_EQ(con[row * 128 + i], 0) << row << " " << i;
  int before = 0;
  for (const Warning& warning : report.warnings) before += warning.kind == WarningKind::MemberBeforeRowTable;
  EXPECT_EQ(before, 3);
}

}  // namespace
}  // namespace changetocon
