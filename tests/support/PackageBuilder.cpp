/*
 * Assembles tar archives byte by byte in memory, gzips them into packages, and handles the files
 * and temporary folders that tests use. Each Add method of TarBuilder appends to one growing
 * buffer: first any record for a long name or target, then the header, then the data padded to
 * whole blocks. That order matters, as such a record describes the header that follows it. A
 * header's checksum covers all its fields, so it is computed again after every change. Build
 * copies the buffer out, and BuildPackage runs the whole path from members to gzip.
 */
#include "tests/support/PackageBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

namespace changetocon::testing {

namespace fs = std::filesystem;

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (auto part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

namespace {

constexpr std::size_t kBlock = 512;

// Copies at most `width` bytes and leaves the rest of the field as it was, so a field that already
// holds a longer value must be zeroed first. Text that fills the width gets no terminating zero.
// The header must reach past the field; nothing here checks it.
void PutField(Bytes& header, std::size_t offset, std::size_t width, std::string_view text) {
  std::memcpy(header.data() + offset, text.data(), std::min(width, text.size()));
}

// Fills from the right, so 1000 in 11 digits gives "00000001750". Digits that do not fit are
// dropped from the high end: 11 digits hold values below 8 GiB.
std::string Octal(std::uint64_t value, std::size_t digits) {
  std::string text(digits, '0');
  for (std::size_t i = digits; i-- > 0 && value != 0; value >>= 3) text[i] = static_cast<char>('0' + (value & 7));
  return text;
}

// The sum is taken with the checksum field itself read as eight spaces, then stored as six octal
// digits, a zero byte and a space. Six digits are enough: 512 bytes of 255 add up to 130560, octal
// 377000.
void FinishChecksum(Bytes& header) {
  std::memset(header.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (auto b : header) sum += b;
  PutField(header, 148, 8, Octal(sum, 6));
  header[154] = 0;
  header[155] = ' ';
}

// The outer remainder turns a full block of padding into none: 513 gives 511, while 512 and 0 give
// 0.
std::size_t Padding(std::size_t size) { return (kBlock - size % kBlock) % kBlock; }

}  // namespace

Bytes TarHeader(std::string_view name, std::uint64_t size, char type) {
  Bytes header(kBlock, 0);
  PutField(header, 0, 100, name);
  PutField(header, 100, 8, "0000644");
  PutField(header, 108, 8, "0001750");
  PutField(header, 116, 8, "0001750");
  // Eleven digits in a 12-byte field leave the last byte zero as the terminator.
  PutField(header, 124, 12, Octal(size, 11));
  // A fixed time, so that the same members give the same bytes on every run.
  PutField(header, 136, 12, Octal(1700000000, 11));
  header[156] = static_cast<std::uint8_t>(type);
  // The length is given because a plain literal would stop at the zero byte, which is part of the
  // magic.
  PutField(header, 257, 6, std::string_view("ustar\0", 6));
  PutField(header, 263, 2, "00");
  FinishChecksum(header);
  return header;
}

void TarBuilder::AppendData(std::span<const std::uint8_t> data) {
  archive_.insert(archive_.end(), data.begin(), data.end());
  archive_.insert(archive_.end(), Padding(data.size()), 0);
}

void TarBuilder::AppendGnuLong(std::string_view text, char type) {
  Bytes body = ToBytes(text);
  // The closing zero byte counts in the record's size: a name of 120 bytes gives 121.
  body.push_back(0);
  AppendHeader("././@LongLink", body.size(), type);
  AppendData(body);
}

void TarBuilder::AppendLongName(std::string_view name) {
  if (format_ == TarFormat::Gnu) {
    AppendGnuLong(name, 'L');
  } else {  // pax
    const std::string record = PaxRecord("path", name);
    // 13 bytes of prefix and at most 80 of the name stay within the 100-byte name field, so this
    // header needs no long-name handling of its own.
    AppendHeader("PaxHeaders.0/" + std::string(name.substr(0, 80)), record.size(), 'x');
    AppendData(ToBytes(record));
  }
}

std::string PaxRecord(std::string_view key, std::string_view value) {
  // LENGTH counts its own digits too.
  std::string body(1, ' ');  // appended: GCC 12 warns falsely on a literal joined to a temporary
  body += key;
  body += '=';
  body += value;
  body += '\n';
  // Starts from a one-digit length and counts up until the number agrees with itself. For path=a
  // the body is 8 bytes and 9 fits at once; for path=ab it is 9 bytes, 10 fails because two digits
  // make 11, and 11 fits.
  std::size_t length = body.size() + 1;
  while (std::to_string(length).size() + body.size() != length) ++length;
  return std::to_string(length) + body;
}

TarBuilder& TarBuilder::AddPaxHeader(const std::vector<std::pair<std::string, std::string>>& records) {
  std::string body;
  for (const auto& [key, value] : records) body += PaxRecord(key, value);
  AppendHeader("PaxHeaders.0/next", body.size(), 'x');
  AppendData(ToBytes(body));
  return *this;
}

TarBuilder& TarBuilder::AddGnuSparse(std::string_view name, std::span<const std::uint8_t> data,
                                     int extensionBlocks) {
  // Old GNU sparse layout: four (offset, size) pairs of 12 octal bytes at
  // 386 in the header, "is extended" at 482, the real size at 483; each
  // extension block holds 21 pairs and its own "is extended" at 504.
  Bytes header = TarHeader(name, data.size(), 'S');
  // The GNU magic is written whatever the builder's format, over both the magic and the version
  // field.
  PutField(header, 257, 8, std::string_view("ustar  \0", 8));
  PutField(header, 386, 12, Octal(0, 11));
  // The first region starts at 0 and covers all stored bytes; the real size below is 204800 more,
  // as if a hole followed.
  PutField(header, 398, 12, Octal(data.size(), 11));
  PutField(header, 483, 12, Octal(data.size() + 4096 * 50, 11));
  header[482] = extensionBlocks > 0 ? 1 : 0;
  FinishChecksum(header);
  archive_.insert(archive_.end(), header.begin(), header.end());
  for (int block = 0; block < extensionBlocks; ++block) {
    Bytes extension(kBlock, 0);
    for (std::size_t pair = 0; pair < 21; ++pair) {
      // These regions have length 0, so they lengthen the map without calling for more stored
      // data. In the first block the offsets run from 4096 to 86016.
      PutField(extension, 24 * pair, 12, Octal(4096 * (pair + 1) * (block + 1), 11));
      PutField(extension, 24 * pair + 12, 12, Octal(0, 11));
    }
    // Set on every extension block but the last, which ends the chain.
    extension[504] = block + 1 < extensionBlocks ? 1 : 0;
    archive_.insert(archive_.end(), extension.begin(), extension.end());
  }
  AppendData(data);
  return *this;
}

void TarBuilder::AppendHeader(std::string_view name, std::uint64_t size, char type,
                              std::optional<std::string_view> sizeField) {
  // The name is cut to its field here; for Gnu and Pax, Add and AddLink have already written the
  // full name in a record.
  Bytes header = TarHeader(name.substr(0, std::min<std::size_t>(name.size(), 100)), size, type);
  if (format_ == TarFormat::Gnu) {
    PutField(header, 257, 8, std::string_view("ustar  \0", 8));
  } else if (format_ == TarFormat::V7) {
    std::memset(header.data() + 257, 0, 8);
  } else if (format_ == TarFormat::Ustar && name.size() > 100) {
    // Split at a '/' so that prefix + "/" + name gives the whole path.
    const auto cut = name.rfind('/', name.size() - 1);
    // Only the last '/' is tried, and it is not stored. A 151-byte name with it at 120 gives a
    // prefix of 120 bytes and a name of 30.
    if (cut == std::string_view::npos || cut > 155 || name.size() - cut - 1 > 100)
      throw std::invalid_argument("name cannot be split for ustar");
    // The field still holds the first 100 bytes of the whole path, whose tail would show after a
    // shorter name.
    std::memset(header.data(), 0, 100);
    PutField(header, 0, 100, name.substr(cut + 1));
    PutField(header, 345, 155, name.substr(0, cut));
  }
  if (sizeField) {
    // Clears the octal size first, so that a short `sizeField` is followed by zero bytes and not
    // by old digits.
    std::memset(header.data() + 124, 0, 12);
    PutField(header, 124, 12, *sizeField);
  }
  FinishChecksum(header);
  archive_.insert(archive_.end(), header.begin(), header.end());
}

TarBuilder& TarBuilder::Add(std::string_view name, std::span<const std::uint8_t> data) {
  // A name of exactly 100 bytes still fits its field and needs no record.
  const bool longName = name.size() > 100;
  if ((format_ == TarFormat::Gnu && longName) || (format_ == TarFormat::Pax && (longName || paxAlways_)))
    AppendLongName(name);
  AppendHeader(name, data.size(), '0');
  AppendData(data);
  return *this;
}

TarBuilder& TarBuilder::AddLink(std::string_view name, std::string_view target, char type,
                                std::span<const std::uint8_t> data, std::optional<std::uint64_t> declaredSize) {
  const bool longName = name.size() > 100;
  const bool longTarget = target.size() > 100;
  if (format_ == TarFormat::Gnu) {
    if (longTarget) AppendGnuLong(target, 'K');
    if (longName) AppendGnuLong(name, 'L');
  } else if (format_ == TarFormat::Pax && (longName || longTarget || paxAlways_)) {
    // Path and link target share one extended header, as both describe the same entry.
    std::string body;
    if (longName || paxAlways_) body += PaxRecord("path", name);
    if (longTarget) body += PaxRecord("linkpath", target);
    AppendHeader("PaxHeaders.0/" + std::string(name.substr(0, 80)), body.size(), 'x');
    AppendData(ToBytes(body));
  }
  // AppendHeader takes no link target, so the header is appended first, then copied out from this
  // position, patched, given a new checksum and put back.
  const std::size_t before = archive_.size();
  AppendHeader(name, declaredSize.value_or(data.size()), type);
  Bytes header(archive_.begin() + static_cast<std::ptrdiff_t>(before), archive_.end());
  PutField(header, 157, 100, target.substr(0, std::min<std::size_t>(target.size(), 100)));
  FinishChecksum(header);
  std::copy(header.begin(), header.end(), archive_.begin() + static_cast<std::ptrdiff_t>(before));
  AppendData(data);
  return *this;
}

TarBuilder& TarBuilder::AddDirectory(std::string_view name) {
  // No long-name record is written for directories: outside Ustar, a name over 100 bytes is cut.
  AppendHeader(name, 0, '5');
  return *this;
}

TarBuilder& TarBuilder::AddWithSizeField(std::string_view name, std::string_view sizeField,
                                         std::span<const std::uint8_t> data, char type) {
  AppendHeader(name, 0, type, sizeField);
  // Padding follows the real length of `data`, whatever the size field claims.
  AppendData(data);
  return *this;
}

TarBuilder& TarBuilder::AddRaw(std::span<const std::uint8_t> bytes) {
  // Adds no padding, so a length that is not a multiple of 512 shifts every later header off its
  // block.
  archive_.insert(archive_.end(), bytes.begin(), bytes.end());
  return *this;
}

Bytes TarBuilder::Build(bool closingBlocks) const {
  Bytes out = archive_;
  if (closingBlocks) out.insert(out.end(), 2 * kBlock, 0);
  return out;
}

Bytes BuildPackage(const std::vector<Member>& members, TarFormat format) {
  TarBuilder tar(format);
  for (const auto& member : members) tar.Add(member.name, member.data);
  return Gzip(tar.Build());
}

void WriteFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
  {
    // The inner block closes the stream, and so flushes it, before the length is checked below.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  // The FUSE driver of FAT sticks opens an existing file without cutting it
  // to nothing: a shorter rewrite kept the old tail, and the package read
  // as damaged. Cut it to its length here; a real volume had done so.
  std::error_code error;
  // On failure file_size returns the largest value, which would pass the comparison, so the error
  // is tested as well.
  if (fs::file_size(path, error) > bytes.size() && !error) fs::resize_file(path, bytes.size());
}

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("changetocon-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    // False means that the name is already taken, and another is tried; other failures throw.
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away its own rights to the folder, without which its contents could not
  // be removed.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // Taken as UTF-8 because string() on Windows converts to the narrow code page, which may not
    // hold the name.
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TempDir::FileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order, so sorting makes the lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace changetocon::testing
