/*
 * Writes synthetic knitting packages, gzip-compressed tar archives, as input for benchmarks. A
 * Random seeded with the requested size drives generators that build the known members in memory,
 * except the pattern image, which is made row by row. TarStream frames the members and passes the
 * bytes through GzipFile to disk. The yarn and control members must be generated before the row
 * table, whose rows point into them through Offsets. The generators share one random sequence, so
 * an added or moved draw changes what follows.
 */
#include "bench/BenchPackages.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/convert/ControlTable.h"
#include "Changetocon/convert/KnitRow.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon::bench {

namespace fs = std::filesystem;
using testing::Bytes;
namespace row = knitrow;
namespace ctl = controltable;

namespace {

constexpr std::size_t kTarBlock = 512;

// A small deterministic generator: the packages are the same on every run.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    // This is SplitMix64: a counter stepped by a fixed odd constant and then scrambled, so a seed
    // of zero works too.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. bound - 1
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
  bool Chance(std::uint32_t percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  T Pick(const std::array<T, N>& values) {
    return values[Below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::uint64_t state_;
};

// A gzip member written to a file as the bytes come.
class GzipFile {
 public:
  GzipFile(const fs::path& path, int level) : file_(std::fopen(path.c_str(), "wb")), out_(1 << 20) {
    if (file_ == nullptr) throw std::runtime_error("cannot create " + path.string());
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own.
    if (deflateInit2(&stream_, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2 failed");
  }
  ~GzipFile() {
    deflateEnd(&stream_);
    if (file_ != nullptr) std::fclose(file_);
  }
  GzipFile(const GzipFile&) = delete;
  GzipFile& operator=(const GzipFile&) = delete;

  void Write(ConstByteSpan bytes) {
    // zlib takes a non-const pointer but does not write through it. Pump uses up the input before
    // it returns, so the caller may reuse the buffer at once.
    stream_.next_in = const_cast<Bytef*>(bytes.data());
    stream_.avail_in = static_cast<uInt>(bytes.size());
    Pump(Z_NO_FLUSH);
  }
  // Ends the member; returns the size of the file.
  std::uint64_t Finish() {
    stream_.avail_in = 0;
    Pump(Z_FINISH);
    // fclose writes out the last buffered bytes, so its result counts as part of the write.
    // Clearing file_ keeps the destructor from closing it again.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) throw std::runtime_error("write failed");
    return written_;
  }

 private:
  void Pump(int flush) {
    int rc = Z_OK;
    // A full output buffer means deflate may hold more, so it is called again with an empty one.
    // With Z_FINISH the loop also runs until Z_STREAM_END, when the trailer is out. Otherwise,
    // room left over shows that the input is used up.
    do {
      stream_.next_out = out_.data();
      stream_.avail_out = static_cast<uInt>(out_.size());
      rc = deflate(&stream_, flush);
      const std::size_t produced = out_.size() - stream_.avail_out;
      if (produced > 0 && std::fwrite(out_.data(), 1, produced, file_) != produced)
        throw std::runtime_error("write failed");
      written_ += produced;
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }

  std::FILE* file_;
  z_stream stream_{};
  Bytes out_;
  std::uint64_t written_ = 0;
};

// A ustar archive written into a gzip member.
class TarStream {
 public:
  explicit TarStream(GzipFile& gzip) : gzip_(gzip) {}
  // The header states the size before the data comes, so the Data calls must add up to exactly
  // that before the next Begin.
  void Begin(std::string_view name, std::uint64_t size) {
    Emit(testing::TarHeader(name, size));
    remaining_ = size;
  }
  void Data(ConstByteSpan bytes) {
    if (bytes.size() > remaining_) throw std::logic_error("member data longer than its header says");
    Emit(bytes);
    remaining_ -= bytes.size();
    // The last bytes of a member bring its padding: after one header and 1300 bytes the total is
    // 1812, 276 into a block, so 236 zeros follow. The outer remainder gives no padding, instead
    // of a whole block, when the data ends on a boundary.
    if (remaining_ == 0) Emit(Bytes((kTarBlock - tarBytes_ % kTarBlock) % kTarBlock, 0));
  }
  void Add(std::string_view name, ConstByteSpan data) {
    Begin(name, data.size());
    Data(data);
  }
  std::uint64_t Size() const { return tarBytes_; }
  // Two zero blocks end the archive; returns the size of the tar image.
  std::uint64_t Finish() {
    Emit(Bytes(2 * kTarBlock, 0));
    return tarBytes_;
  }

 private:
  void Emit(ConstByteSpan bytes) {
    gzip_.Write(bytes);
    tarBytes_ += bytes.size();
  }
  // Borrowed: the GzipFile must outlive this stream and be finished after it.
  GzipFile& gzip_;
  std::uint64_t remaining_ = 0;
  std::uint64_t tarBytes_ = 0;
};

// Codes as knitting rows use them: mostly knit, tuck and miss, some rarer ones.
constexpr std::array<std::uint8_t, 16> kCodes = {0, 0, 0, 1, 1, 7, 7, 8, 9, 10, 12, 2, 17, 27, 30, 15};
constexpr std::array<std::uint16_t, 6> kWords = {0, 0, 0x0101, 0x0202, 0x0010, 0x1000};

// Yarn blocks: a 4-byte head (entry count at byte 2) and 10-byte entries.
constexpr std::size_t kYarnEntryCount = 2;
constexpr std::size_t kYarnHead = 4;
constexpr std::size_t kYarnEntrySize = 10;
constexpr std::size_t kYarnList = 0, kYarnMask = 1, kYarnKey = 6;
constexpr std::size_t kYarnReach = 65535;  // rows address yarn blocks with 16 bits

// Row parameter records: value, row index, second value (0 ends the list).
constexpr std::size_t kParamRecordSize = 8;
constexpr std::size_t kParamValue = 0, kParamRow = 2, kParamValue2 = 4;
constexpr std::size_t kParamRowReach = 65535;

// Both parameter tables are read in 512-byte blocks of 32 four-byte cells from offset 32.
constexpr std::size_t kTableBlock = 512, kTableCells = 32, kTableCellsAt = 32;
constexpr std::size_t kStitchBlocks = 12, kSpeedBlocks = 5;

std::uint16_t Mask(Random& random) {
  std::uint16_t mask = static_cast<std::uint16_t>(1u << random.Below(16));
  // The next bit joins in 30 of 100 draws: 0x0020 becomes 0x0060. From bit 15 the shifted bit is
  // lost in the cast, and 0x8000 stays as it is.
  if (random.Chance(30)) mask = static_cast<std::uint16_t>(mask | (mask << 1));
  return random.Chance(25) ? 0 : mask;
}

// Where each yarn and control block starts. RowTableMember picks from both lists with Below, which
// divides by the list's size, so neither may be empty; a target above zero gives at least one
// block.
struct Offsets {
  std::vector<std::uint32_t> yarn;
  std::vector<std::uint32_t> control;
};

Bytes YarnMember(std::size_t target, Random& random, Offsets& offsets) {
  Bytes yar;
  target = std::min(target, kYarnReach);
  while (yar.size() < target) {
    const std::size_t entries = 1 + random.Below(5);
    const std::size_t at = yar.size();
    // A block takes 14 to 54 bytes. One that would cross the 16-bit reach is not begun and leaves
    // no offset; short of that, the last block may run past the target.
    if (at + kYarnHead + entries * kYarnEntrySize > kYarnReach) break;
    offsets.yarn.push_back(static_cast<std::uint32_t>(at));
    yar.resize(at + kYarnHead + entries * kYarnEntrySize, 0);
    yar[at + kYarnEntryCount] = static_cast<std::uint8_t>(entries);
    for (std::size_t e = 0; e < entries; ++e) {
      const std::size_t entry = at + kYarnHead + e * kYarnEntrySize;
      yar[entry + kYarnList] = static_cast<std::uint8_t>(1 + random.Below(4));
      PutLe16(yar, entry + kYarnMask, static_cast<std::uint16_t>(1u << random.Below(16)));
      PutLe16(yar, entry + kYarnKey, static_cast<std::uint16_t>(10 * random.Below(4)));
    }
  }
  return yar;
}

Bytes ControlMember(std::size_t target, Random& random, Offsets& offsets) {
  Bytes control;
  while (control.size() < target) {
    const std::size_t entries = random.Below(5);
    const std::size_t at = control.size();
    offsets.control.push_back(static_cast<std::uint32_t>(at));
    control.resize(at + ctl::ControlBlock::entries + entries * ctl::ControlEntry::kSize, 0);
    PutLe32(control, at + ctl::ControlBlock::entryCount, static_cast<std::uint32_t>(entries));
    // Drawn once per block so that its entries can share it; each takes it in 60 of 100 cases and
    // otherwise draws its own.
    const std::uint32_t kind = 1 + random.Below(ctl::kKindCount);
    for (std::size_t e = 0; e < entries; ++e) {
      const std::size_t entry = at + ctl::ControlBlock::entries + e * ctl::ControlEntry::kSize;
      PutLe32(control, entry + ctl::ControlEntry::oddValue, 100 + 10 * random.Below(20));
      PutLe32(control, entry + ctl::ControlEntry::evenValue, 200 + 10 * random.Below(20));
      PutLe32(control, entry + ctl::ControlEntry::parameter, random.Chance(20) ? 255 : 10 + random.Below(8));
      // Two entries of one kind in a block make the converter write its ".dst".
      PutLe32(control, entry + ctl::ControlEntry::kind, random.Chance(60) ? kind : 1 + random.Below(4));
    }
  }
  return control;
}

// The sections of one knitting row: the table repeats a few dozen of them.
std::array<std::uint8_t, 80> RowSections(Random& random) {
  std::array<std::uint8_t, 80> sections{};
  for (std::size_t half = 0; half < row::kHalfCount; ++half) {
    const ByteSpan h = ByteSpan(sections).subspan(row::HalfOffset(half), row::kHalfSize);
    PutLe16(h, row::RowHalf::word, random.Pick(kWords));
    h[row::RowHalf::primaryCode] = random.Pick(kCodes);
    PutLe16(h, row::RowHalf::primaryMask, Mask(random));
    // Half the time this copies the primary code, which must therefore be set first; a separate
    // draw may still match it.
    h[row::RowHalf::secondaryCode] = random.Chance(50) ? h[row::RowHalf::primaryCode] : random.Pick(kCodes);
    PutLe16(h, row::RowHalf::secondaryMask, Mask(random));
  }
  return sections;
}

Bytes RowTableMember(std::size_t rows, Random& random, const Offsets& offsets) {
  Bytes table(rows * row::kRowSize, 0);
  table[row::Header::sourceHeaderByte] = 3;
  std::vector<std::array<std::uint8_t, 80>> motifs(256);
  for (auto& motif : motifs) motif = RowSections(random);
  std::size_t motif = 0, yarn = 0, control = 0;
  for (std::size_t r = 1; r < rows; ++r) {
    const ByteSpan current = row::Row(ByteSpan(table), r);
    // Rows come in runs of one motif; blocks are mostly shared by neighbours.
    if (random.Chance(40)) motif = random.Below(static_cast<std::uint32_t>(motifs.size()));
    if (random.Chance(50)) yarn = random.Below(static_cast<std::uint32_t>(offsets.yarn.size()));
    if (random.Chance(60)) control = random.Below(static_cast<std::uint32_t>(offsets.control.size()));
    std::copy(motifs[motif].begin(), motifs[motif].end(), current.begin());
    // Zero to three single-bit flips in the 80 section bytes, so that rows of one motif are often
    // near copies rather than exact ones.
    for (std::uint32_t edits = random.Below(4); edits > 0; --edits)
      current[random.Below(80)] ^= static_cast<std::uint8_t>(1u << random.Below(8));
    PutLe32(current, row::Source::controlOffset, offsets.control[control]);
    // The cast loses nothing, because YarnMember keeps its offsets within 16 bits.
    PutLe16(current, row::Source::yarnOffset, static_cast<std::uint16_t>(offsets.yarn[yarn]));
    current[row::Source::byte93] = static_cast<std::uint8_t>(r % 8);
    current[row::Source::byte94] = static_cast<std::uint8_t>(motif);
    current[row::Source::byte95] = static_cast<std::uint8_t>(random.Chance(90) ? 5 : 6);
    current[row::Source::byte98] = 1;
    current[row::Source::byte100] = static_cast<std::uint8_t>(20 + random.Below(3));
    current[row::Source::byte101] = static_cast<std::uint8_t>(random.Below(64));
    current[row::Source::byte107] = static_cast<std::uint8_t>(random.Below(16));
    current[row::Source::bitNumber104] = random.Chance(40) ? static_cast<std::uint8_t>(0x80 | (1 + random.Below(8))) : 0;
    current[row::Source::bitNumber105] = random.Chance(20) ? static_cast<std::uint8_t>(0x80 | (1 + random.Below(8))) : 0;
    current[row::Source::byte116] = static_cast<std::uint8_t>(r % 2);
    current[row::Source::byte119] = 12;
    current[row::Source::byte120] = random.Chance(10) ? 0x83 : 0;
  }
  return table;
}

// Parameter records for every few rows, then the end record.
Bytes RowParameterMember(std::size_t rows, Random& random) {
  Bytes records;
  // The row index has 16 bits, so larger tables get records only for rows up to 65534.
  const std::size_t reach = std::min(rows, kParamRowReach);
  for (std::size_t r = 1; r < reach; r += 1 + random.Below(24)) {
    const std::size_t at = records.size();
    records.resize(at + kParamRecordSize, 0);
    PutLe16(records, at + kParamValue, static_cast<std::uint16_t>(300 + random.Below(50)));
    PutLe16(records, at + kParamRow, static_cast<std::uint16_t>(r));
    // Must stay above zero, since a zero here would end the list early.
    PutLe16(records, at + kParamValue2, static_cast<std::uint16_t>(1 + random.Below(9)));
  }
  // The added record is filled with zeros, and its zero second value is the end mark.
  records.resize(records.size() + kParamRecordSize, 0);
  return records;
}

// Rows of the pattern image: colour runs repeated across the width, a
// motif kept for a few rows, a little noise.
class ImageRows {
 public:
  ImageRows(std::size_t rowBytes, Random& random) : random_(random), row_(rowBytes) { NewMotif(); }
  // The returned span shows this object's own row buffer, which the next call overwrites, so the
  // caller must use it up first.
  ConstByteSpan Next() {
    if (random_.Chance(40)) NewMotif();
    // Each row starts at a new point in the tile and wraps: with a tile of 100 and a shift of 90,
    // pixel 10 takes tile byte 0.
    const std::size_t shift = random_.Below(static_cast<std::uint32_t>(tile_.size()));
    for (std::size_t x = 0; x < row_.size(); ++x) row_[x] = tile_[(x + shift) % tile_.size()];
    for (std::size_t noise = row_.size() / 12; noise > 0; --noise)
      row_[random_.Below(static_cast<std::uint32_t>(row_.size()))] = static_cast<std::uint8_t>(random_.Below(16));
    return row_;
  }

 private:
  void NewMotif() {
    // 64 to 255 pixels, so never empty, which the remainder in Next relies on.
    tile_.resize(64 + random_.Below(192));
    for (std::size_t x = 0; x < tile_.size();) {
      const std::uint8_t colour = static_cast<std::uint8_t>(random_.Below(16));
      for (std::size_t run = 1 + random_.Below(6); run > 0 && x < tile_.size(); --run) tile_[x++] = colour;
    }
  }
  Random& random_;
  Bytes row_;
  Bytes tile_;
};

Bytes ParameterTable(std::size_t blocks, Random& random) {
  // Only the low half of each four-byte cell is filled, at offsets 32, 36 and so on up to 156 in a
  // block; the rest stays zero.
  Bytes table(blocks * kTableBlock, 0);
  for (std::size_t block = 0; block < blocks; ++block)
    for (std::size_t cell = 0; cell < kTableCells; ++cell)
      PutLe16(table, block * kTableBlock + kTableCellsAt + 4 * cell, static_cast<std::uint16_t>(40 + random.Below(60)));
  return table;
}

Bytes TextMember(std::size_t lines, Random& random) {
  std::string text;
  for (std::size_t line = 0; line < lines; ++line)
    text += "PARAM" + std::to_string(line) + "=" + std::to_string(random.Below(1000)) + "\r\n";
  return testing::ToBytes(text);
}

// The known members of a package of about `tarBytes`, written into `tar`.
void AddKnownMembers(TarStream& tar, std::uint64_t tarBytes, Random& random) {
  // About 55 percent of the size goes to rows, with at least two: the header row and one data row.
  const std::size_t rows = std::max<std::size_t>(2, tarBytes * 55 / 100 / row::kRowSize);
  const std::size_t controlBytes = std::min<std::size_t>(tarBytes * 12 / 100, 12u << 20);
  Offsets offsets;
  const Bytes yar = YarnMember(tarBytes * 2 / 100, random, offsets);
  const Bytes control = ControlMember(controlBytes, random, offsets);
  const Bytes prm = RowParameterMember(rows, random);
  const Bytes set = TextMember(60, random);
  const Bytes ppp = TextMember(120, random);
  const Bytes stitch = ParameterTable(kStitchBlocks, random);
  const Bytes speed = ParameterTable(kSpeedBlocks, random);
  // Counts member data only, without tar headers and padding, so tarBytes is met only roughly.
  const std::uint64_t others = rows * row::kRowSize + yar.size() + control.size() + prm.size() + set.size() +
                               ppp.size() + stitch.size() + speed.size();

  tar.Add("KNIT.CNT", RowTableMember(rows, random, offsets));
  // The pattern image takes what is left: a header row, then H rows of R bytes.
  const std::size_t rowBytes = tarBytes > (32u << 20) ? 2048 : 512;
  // The clamped count includes the header row, which the final minus one takes off: 51200 bytes
  // left at 512 a row make 100 rows and a height of 99. The height stays between 1 and 65535 and
  // so fits its 16-bit field.
  const std::size_t height = std::clamp<std::size_t>(
      (tarBytes > others ? tarBytes - others : 0) / rowBytes, 2, 65536) - 1;
  tar.Begin("KNIT.PAT", rowBytes * (height + 1));
  Bytes header(rowBytes, 0);
  PutLe16(header, 0, static_cast<std::uint16_t>(2 * rowBytes));
  PutLe16(header, 2, static_cast<std::uint16_t>(height));
  tar.Data(header);
  ImageRows image(rowBytes, random);
  for (std::size_t y = 0; y < height; ++y) tar.Data(image.Next());
  tar.Add("KNIT.YAR", yar);
  tar.Add("KNIT.PRM", prm);
  tar.Add("KNIT.SET", set);
  tar.Add("KNIT.CTL", control);
  tar.Add("KNIT.ppp", ppp);
  tar.Add("KNIT_DUMU_PARA.p", stitch);
  tar.Add("KNIT_SPEED_PARA.p", speed);
}

}  // namespace

std::vector<PackageSize> StandardSizes() {
  return {{"200KB", 200u << 10}, {"3MB", 3u << 20}, {"200MB", 200u << 20}};
}

WrittenPackage WriteStructuredPackage(const fs::path& path, std::uint64_t tarBytes) {
  Random random(tarBytes);
  GzipFile gzip(path, Z_DEFAULT_COMPRESSION);
  TarStream tar(gzip);
  AddKnownMembers(tar, tarBytes, random);
  // Finishing the tar sends its closing blocks through gzip, so it must come before gzip.Finish,
  // which ends the member and gives the packed size.
  WrittenPackage written{path, tar.Finish(), 0};
  written.packageBytes = gzip.Finish();
  return written;
}

WrittenPackage WriteBulkPackage(const fs::path& path, std::uint64_t tarBytes) {
  Random random(tarBytes);
  // The fastest level: this package measures memory, and a gigabyte at the
  // default level takes long to make.
  GzipFile gzip(path, Z_BEST_SPEED);
  TarStream tar(gzip);
  AddKnownMembers(tar, 256u << 10, random);
  // The bulk fills the image up to tarBytes, its own header and the two
  // closing blocks included.
  const std::uint64_t used = tar.Size() + 3 * kTarBlock;
  // Rounded down to whole blocks, so the bulk needs no padding. With 300032 used and 1000000
  // wanted, 699968 is left and 1367 blocks make 699904. When the target is already used up, the
  // member is empty.
  const std::uint64_t bulkBytes = tarBytes > used ? (tarBytes - used) / kTarBlock * kTarBlock : 0;
  tar.Begin("bulk.bin", bulkBytes);
  ImageRows image(64u << 10, random);
  for (std::uint64_t left = bulkBytes; left > 0;) {
    const ConstByteSpan rows = image.Next();
    // The last row is cut to what is left, so the data matches the size in the header.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, rows.size()));
    tar.Data(rows.first(take));
    left -= take;
  }
  WrittenPackage written{path, tar.Finish(), 0};
  written.packageBytes = gzip.Finish();
  return written;
}

}  // namespace changetocon::bench
