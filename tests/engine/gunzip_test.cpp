#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>

#include <thread>
#endif

#include "Changetocon/read/Gunzip.h"
#include "Changetocon/read/InflateWhole.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

using testing::Bytes;

struct Gunzipped {
  Status status;
  Bytes image;
  std::uint64_t length = 0;
  std::vector<Warning> warnings;
};

// The two decoders: zlib's stream, and the one-call inflate with the stream
// after it for what it declines, as the walk uses them. Every test of the
// stream's outcome holds for both.
enum class Decoder { Stream, OneCallFirst };
constexpr Decoder kDecoders[] = {Decoder::Stream, Decoder::OneCallFirst};
const char* Name(Decoder decoder) { return decoder == Decoder::Stream ? "stream" : "one call first"; }

// What zlib's stream makes of `source`, collected.
Gunzipped StreamAll(ByteSource& source, std::uint64_t limit = 1 << 30) {
  Gunzipped out;
  Diagnostics diagnostics;
  out.status = GunzipStream(
      source, limit,
      [&out](ConstByteSpan chunk) {
        out.image.insert(out.image.end(), chunk.begin(), chunk.end());
        return Status::Ok();
      },
      out.length, diagnostics);
  out.warnings = diagnostics.warnings();
  return out;
}

Gunzipped GunzipAll(const Bytes& input, std::uint64_t limit = 1 << 30, Decoder decoder = Decoder::Stream) {
  MemorySource source(input, "pkg.001");
  if (decoder == Decoder::OneCallFirst) {
    if (const std::shared_ptr<LargeBuffer> image = InflatePackageWhole(source, limit)) {
      Gunzipped out;
      out.length = image->size();
      out.image.assign(image->data(), image->data() + image->size());
      return out;
    }
  }
  return StreamAll(source, limit);
}

Bytes Sample(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  return bytes;
}

TEST(GunzipStream, DecodesOneMemberWithOrWithoutFileNameAndIgnoresWhatFollows) {
  const Bytes image = Sample(1 << 20);  // several output chunks
  const Bytes plain = testing::Gzip(image);
  const Bytes named = testing::Gzip(image, {.fileName = "knit.tar"});
  const Bytes trailing = testing::Concat({plain, testing::ToBytes("garbage after the member")});
  const Bytes second = testing::Concat({plain, testing::Gzip(Sample(100))});
  for (const Decoder decoder : kDecoders) {
    for (const Bytes* input : {&plain, &named, &trailing, &second}) {
      const Gunzipped result = GunzipAll(*input, 1 << 30, decoder);
      ASSERT_TRUE(result.status.ok()) << Name(decoder);
      EXPECT_EQ(result.length, image.size());
      EXPECT_EQ(result.image, image);
    }
  }
}

TEST(GunzipStream, RejectsDamagedOrForeignInput) {
  const Bytes good = testing::Gzip(Sample(5000));
  Bytes badCrc = good;
  badCrc.at(badCrc.size() - 8) ^= 0x01;
  Bytes badLength = good;
  badLength.at(badLength.size() - 4) ^= 0x01;
  Bytes badDeflate = good;
  badDeflate.at(12) ^= 0xFF;
  Bytes otherMethod = good;
  otherMethod.at(2) = 7;
  Bytes reservedFlags = good;
  reservedFlags.at(3) |= 0x20;
  Bytes badHeaderCrc = testing::Gzip(Sample(5000), {.headerCrc = true});
  badHeaderCrc.at(10) ^= 0x01;
  struct Case {
    const char* what;
    Bytes input;
    ErrorKind kind;
    GzipFault fault = GzipFault::None;
  };
  const Case cases[] = {
      {"empty file", {}, ErrorKind::EmptyPackage},
      {"one byte", {0x1F}, ErrorKind::NotGzip, GzipFault::TooShort},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 5), ErrorKind::TruncatedGzip},
      {"cut inside the data", Bytes(good.begin(), good.begin() + good.size() / 2), ErrorKind::TruncatedGzip},
      {"cut inside the trailer", Bytes(good.begin(), good.end() - 3), ErrorKind::TruncatedGzip},
      {"crc32 mismatch", badCrc, ErrorKind::BadGzipChecksum},
      {"length mismatch", badLength, ErrorKind::BadGzipLength},
      {"plain text", testing::ToBytes("this is not compressed at all"), ErrorKind::NotGzip, GzipFault::NotGzipMagic},
      {"zlib wrapper", testing::ZlibWrapped(Sample(100)), ErrorKind::NotGzip, GzipFault::NotGzipMagic},
      {"raw deflate", testing::RawDeflate(Sample(100)), ErrorKind::NotGzip, GzipFault::NotGzipMagic},
      {"another compression method", otherMethod, ErrorKind::NotGzip, GzipFault::UnknownMethod},
      {"reserved header flags", reservedFlags, ErrorKind::NotGzip, GzipFault::ReservedFlags},
      {"header crc16 mismatch", badHeaderCrc, ErrorKind::CorruptGzip, GzipFault::HeaderChecksum},
  };
  for (const Decoder decoder : kDecoders) {
    for (const Case& c : cases) {
      const Gunzipped result = GunzipAll(c.input, 1 << 30, decoder);
      ASSERT_FALSE(result.status.ok()) << c.what << ", " << Name(decoder);
      EXPECT_EQ(result.status.problem().kind, c.kind) << c.what << ", " << Name(decoder);
      EXPECT_EQ(result.status.problem().gzipFault, c.fault) << c.what << ", " << Name(decoder);
      EXPECT_EQ(result.status.problem().file, "pkg.001") << c.what;
    }
    // Damaged deflate data is some data error; which one depends on where the damage falls.
    EXPECT_FALSE(GunzipAll(badDeflate, 1 << 30, decoder).status.ok());
  }
}

// Hands out its bytes one at a time, so that every field of the header and
// trailer arrives cut from the next.
class TrickleSource final : public ByteSource {
 public:
  explicit TrickleSource(ConstByteSpan bytes) : inner_(bytes, "pkg.001") {}
  Status Read(ByteSpan buffer, std::size_t& got) override { return inner_.Read(buffer.first(1), got); }
  const std::string& label() const override { return inner_.label(); }
  std::optional<std::uint64_t> SizeHint() const override { return inner_.SizeHint(); }
  Status Rewind() override { return inner_.Rewind(); }

 private:
  MemorySource inner_;
};

TEST(GunzipStream, ReadsEveryOptionalHeaderFieldInPiecesOfOneByte) {
  const Bytes image = Sample(3000);
  const Bytes plain = testing::Gzip(image);  // a 10-byte header without flags
  // FEXTRA (length 3), FNAME, FCOMMENT, then FHCRC over all of them.
  Bytes header(plain.begin(), plain.begin() + 10);
  header[3] = 0x04 | 0x08 | 0x10 | 0x02;
  testing::Bytes parts = {3, 0, 'x', 'y', 'z', 'n', 'a', 'm', 'e', 0, 'n', 'o', 't', 'e', 0};
  header.insert(header.end(), parts.begin(), parts.end());
  const auto crc = static_cast<std::uint32_t>(crc32(0, header.data(), static_cast<uInt>(header.size())));
  header.push_back(static_cast<std::uint8_t>(crc));
  header.push_back(static_cast<std::uint8_t>(crc >> 8));
  Bytes full = header;
  full.insert(full.end(), plain.begin() + 10, plain.end());

  TrickleSource trickle(full);
  const Gunzipped whole = StreamAll(trickle);
  ASSERT_TRUE(whole.status.ok());
  EXPECT_EQ(whole.image, image);
  // Cut anywhere, the member is truncated, never taken for another kind.
  for (std::size_t cut = 2; cut < full.size(); cut += cut < header.size() + 2 ? 1 : 97) {
    TrickleSource part(ConstByteSpan(full.data(), cut));
    const Gunzipped result = StreamAll(part);
    ASSERT_FALSE(result.status.ok()) << cut;
    EXPECT_EQ(result.status.problem().kind, ErrorKind::TruncatedGzip) << cut;
  }
}

TEST(GunzipStream, StopsAtTheImageLimit) {
  const Bytes bomb = testing::Gzip(Bytes(4 << 20, 0));
  for (const Decoder decoder : kDecoders) {
    const Gunzipped over = GunzipAll(bomb, 1 << 20, decoder);
    ASSERT_FALSE(over.status.ok()) << Name(decoder);
    EXPECT_EQ(over.status.problem().kind, ErrorKind::ImageTooLarge);
    EXPECT_LE(over.image.size(), std::size_t{1} << 20);
    EXPECT_TRUE(GunzipAll(bomb, 4 << 20, decoder).status.ok());  // exactly at the limit is allowed
  }
}

TEST(GunzipStream, SinkFailureStopsTheStream) {
  const Bytes package = testing::Gzip(Sample(1 << 20));  // the source only borrows the bytes
  MemorySource source(package, "pkg.001");
  std::uint64_t length = 0;
  int calls = 0;
  Diagnostics diagnostics;
  const Status status = GunzipStream(
      source, 1 << 30,
      [&calls](ConstByteSpan) -> Status {
        ++calls;
        return Problem{.kind = ErrorKind::TruncatedArchive, .member = "stop"};
      },
      length, diagnostics);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.problem().member, "stop");
  EXPECT_EQ(calls, 1);
}

// A gzip member whose header carries a CRC-16 of itself (FHCRC), which
// zlib checks and libdeflate does not.
Bytes GzipWithHeaderCrc(const Bytes& data) { return testing::Gzip(data, {.headerCrc = true}); }

void PutTrailerLength(Bytes& member, std::uint32_t length) {
  for (int i = 0; i < 4; ++i) member[member.size() - 4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

TEST(InflateWhole, DecodesAPlainMemberInOneCall) {
  if (!WholeInflateAvailable()) GTEST_SKIP() << "built without libdeflate";
  const Bytes image = Sample(3 << 20);
  for (const Bytes& member : {testing::Gzip(image), testing::Gzip(image, {.fileName = "knit.tar"})}) {
    LargeBuffer out;
    ASSERT_TRUE(InflateWhole(member, 1 << 30, out));
    ASSERT_EQ(out.size(), image.size());
    EXPECT_EQ(std::memcmp(out.data(), image.data(), image.size()), 0);
  }
}

// The trailer's claim is only a hint for the first buffer, which is capped
// by the package's size: an image far larger than its package (here
// 1000:1) grows the buffer until it fits, and comes out whole.
TEST(InflateWhole, ImageFarLargerThanItsPackageGrowsTheBuffer) {
  if (!WholeInflateAvailable()) GTEST_SKIP() << "built without libdeflate";
  Bytes image(20 << 20, 0);
  image[12345] = 1;
  const Bytes member = testing::Gzip(image);
  ASSERT_LT(member.size() * 32, image.size());  // over the first buffer
  LargeBuffer out;
  ASSERT_TRUE(InflateWhole(member, 1 << 30, out));
  ASSERT_EQ(out.size(), image.size());
  EXPECT_EQ(std::memcmp(out.data(), image.data(), image.size()), 0);
}

TEST(InflateWhole, DeclinesWhatItCannotDecodeWholeAndTheStreamDecides) {
  if (!WholeInflateAvailable()) GTEST_SKIP() << "built without libdeflate";
  const Bytes image = Sample(5000);
  const Bytes good = testing::Gzip(image);
  Bytes claimsLess = good;
  PutTrailerLength(claimsLess, 4999);
  Bytes claimsMore = good;
  PutTrailerLength(claimsMore, 5001);
  Bytes badCrc = good;
  badCrc.at(badCrc.size() - 8) ^= 0x01;
  Bytes headerCrcWrong = GzipWithHeaderCrc(image);
  headerCrcWrong.at(10) ^= 0x01;  // the CRC-16 follows the 10-byte header
  struct Case {
    const char* what;
    Bytes input;
    std::uint64_t limit;
  };
  const Case cases[] = {
      {"header with its own CRC", GzipWithHeaderCrc(image), 1 << 20},
      {"header CRC wrong", headerCrcWrong, 1 << 20},
      {"bytes after the member", testing::Concat({good, testing::ToBytes("tail")}), 1 << 20},
      {"a second member", testing::Concat({good, testing::Gzip(Sample(10))}), 1 << 20},
      {"trailer claims less", claimsLess, 1 << 20},
      {"trailer claims more", claimsMore, 1 << 20},
      {"crc32 mismatch", badCrc, 1 << 20},
      {"cut inside the data", Bytes(good.begin(), good.begin() + good.size() / 2), 1 << 20},
      {"image over the limit", good, 4999},
      {"empty image", testing::Gzip(Bytes{}), 1 << 20},
      {"not gzip", testing::ZlibWrapped(image), 1 << 20},
  };
  for (const Case& c : cases) {
    LargeBuffer out;
    EXPECT_FALSE(InflateWhole(c.input, c.limit, out)) << c.what;
    EXPECT_EQ(out.size(), 0u) << c.what;
    // A declined package gets the stream's verdict, success or failure.
    const Gunzipped stream = GunzipAll(c.input, c.limit, Decoder::Stream);
    const Gunzipped oneCallFirst = GunzipAll(c.input, c.limit, Decoder::OneCallFirst);
    ASSERT_EQ(oneCallFirst.status.ok(), stream.status.ok()) << c.what;
    if (!stream.status.ok()) {
      EXPECT_EQ(oneCallFirst.status.problem().kind, stream.status.problem().kind) << c.what;
    }
    EXPECT_EQ(oneCallFirst.image, stream.image) << c.what;
  }
}

TEST(InflatePackageWhole, ReadsAFileWholeOrLeavesItToTheStream) {
  const Bytes image = Sample(1 << 20);
  testing::TempDir directory;
  struct Case {
    Bytes package;
    bool inflatedWhole;
  };
  const Case cases[] = {{testing::Gzip(image), WholeInflateAvailable()},
                        {testing::Concat({testing::Gzip(image), Bytes(100, 0)}), false}};
  for (const auto& [package, inflatedWhole] : cases) {
    const auto path = directory.path() / "pkg.001";
    testing::WriteFile(path, package);
    FileSource source(path);
    ASSERT_TRUE(source.is_open());
    const std::shared_ptr<LargeBuffer> whole = InflatePackageWhole(source, 1 << 30);
    ASSERT_EQ(whole != nullptr, inflatedWhole);
    Bytes out;
    if (whole) {
      out.assign(whole->data(), whole->data() + whole->size());
    } else {
      // The stream starts over from the first byte, wherever the one call left the file.
      const Gunzipped streamed = StreamAll(source);
      ASSERT_TRUE(streamed.status.ok());
      EXPECT_EQ(streamed.length, image.size());
      EXPECT_TRUE(streamed.warnings.empty());  // zero padding is no news
      out = streamed.image;
    }
    EXPECT_EQ(out, image);
  }
}

// Only the first gzip member is the package; what follows is left unread,
// but not without a word unless it is zero padding.
TEST(GunzipStream, WarnsAboutBytesAfterTheMemberUnlessTheyAreZeros) {
  const Bytes image = Sample(5000);
  const Bytes member = testing::Gzip(image);
  const Bytes second = testing::Gzip(Sample(300000));
  struct Case {
    const char* what;
    Bytes tail;
    std::optional<WarningKind> warning;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt},
      {"zero padding", Bytes(200000, 0), std::nullopt},
      {"junk", testing::ToBytes("junk after the member"), WarningKind::TrailingBytesIgnored},
      {"zeros, then junk", testing::Concat({Bytes(300000, 0), Bytes{1}}), WarningKind::TrailingBytesIgnored},
      {"a second gzip member", second, WarningKind::TrailingGzipMemberIgnored},
      {"gzip's magic alone", Bytes{0x1F, 0x8B}, WarningKind::TrailingBytesIgnored},
  };
  testing::TempDir directory;
  for (const Case& c : cases) {
    const Bytes package = testing::Concat({member, c.tail});
    testing::WriteFile(directory / "pkg.001", package);
    for (const Decoder decoder : kDecoders) {
      const Gunzipped result = GunzipAll(package, 1 << 30, decoder);
      ASSERT_TRUE(result.status.ok()) << c.what;
      EXPECT_EQ(result.image, image) << c.what;
      if (!c.warning) {
        EXPECT_TRUE(result.warnings.empty()) << c.what;
        continue;
      }
      ASSERT_EQ(result.warnings.size(), 1u) << c.what << ", " << Name(decoder);
      EXPECT_EQ(result.warnings[0].kind, *c.warning) << c.what;
      EXPECT_EQ(result.warnings[0].count, c.tail.size()) << c.what;
    }
    // From a file, whose size tells the count without reading to its end.
    FileSource source(directory / "pkg.001");
    Diagnostics diagnostics;
    std::uint64_t length = 0;
    ASSERT_TRUE(GunzipStream(source, 1 << 30, [](ConstByteSpan) { return Status::Ok(); }, length, diagnostics).ok());
    ASSERT_EQ(diagnostics.warnings().size(), c.warning ? 1u : 0u) << c.what;
    if (c.warning) {
      EXPECT_EQ(diagnostics.warnings()[0].count, c.tail.size()) << c.what;
    }
  }
}

// The bomb guard counts the bytes inflated: a bomb fails once they pass
// the limit, and the sink never sees more than the limit.
TEST(GunzipStream, BombFailsOnceTheInflatedBytesPassTheLimit) {
  const Bytes bomb = testing::Gzip(Bytes(4 << 20, 0));
  for (const Decoder decoder : kDecoders) {
    const Gunzipped result = GunzipAll(bomb, 1 << 20, decoder);
    ASSERT_FALSE(result.status.ok()) << Name(decoder);
    EXPECT_EQ(result.status.problem().kind, ErrorKind::ImageTooLarge) << Name(decoder);
    EXPECT_LE(result.image.size(), std::size_t{1} << 20) << Name(decoder);
  }
}

// The file's last four bytes are not the trailer when bytes follow the
// member: whatever length they claim (over the limit, under or over the
// image), a package that inflates within the limit is never refused.
TEST(GunzipStream, StrayBytesAfterTheMemberNeverMakeAPackageTooLarge) {
  Bytes image(30000);
  std::uint32_t state = 1;
  for (std::uint8_t& b : image) b = static_cast<std::uint8_t>((state = state * 1664525 + 1013904223) >> 24);
  const Bytes member = testing::Gzip(image);
  ASSERT_GT(member.size() * kMostDeflateExpansion, std::uint64_t{8} << 20);  // a claim deflate could make
  struct Case {
    const char* what;
    Bytes tail;
  };
  const Case cases[] = {
      {"claims 8 MiB, over the limit", {0x00, 0x00, 0x80, 0x00}},
      {"claims 4 GiB - 1", {'x', 0xFF, 0xFF, 0xFF, 0xFF}},
      {"claims less than the image", {0x10, 0x27, 0x00, 0x00}},
      {"claims more than the image, within the limit", {0xA0, 0x86, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    for (const Decoder decoder : kDecoders) {
      const Gunzipped result = GunzipAll(testing::Concat({member, c.tail}), 1 << 20, decoder);
      ASSERT_TRUE(result.status.ok()) << c.what << ", " << Name(decoder);
      EXPECT_EQ(result.image, image) << c.what << ", " << Name(decoder);
      ASSERT_EQ(result.warnings.size(), 1u) << c.what << ", " << Name(decoder);
      EXPECT_EQ(result.warnings[0].count, c.tail.size()) << c.what << ", " << Name(decoder);
    }
  }
}

// The stream starts from the first byte; a source that has not been read
// is there already, and a pipe, which cannot seek, must not be asked to.
TEST(GunzipStream, ReadsAPipeThatCannotRewind) {
#ifdef _WIN32
  GTEST_SKIP() << "named pipes are POSIX here";
#else
  const Bytes image = Sample(300000);
  const Bytes package = testing::Concat({testing::Gzip(image), testing::ToBytes("tail")});
  testing::TempDir directory;
  const auto fifo = directory.path() / "pkg.001";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { testing::WriteFile(fifo, package); });
  FileSource source(fifo);
  ASSERT_TRUE(source.is_open());
  EXPECT_EQ(InflatePackageWhole(source, 1 << 30), nullptr);  // no size known: not read whole
  const Gunzipped streamed = StreamAll(source);
  writer.join();
  ASSERT_TRUE(streamed.status.ok()) << streamed.status.problem().osReason;
  EXPECT_EQ(streamed.image, image);
  ASSERT_EQ(streamed.warnings.size(), 1u);
  EXPECT_EQ(streamed.warnings[0].count, 4u);
#endif
}

TEST(LargeBuffer, BytesStayWhereTheyWereWrittenThroughMovesAndReuse) {
  // Heap-backed, mapped and kept for reuse, mapped and handed back.
  for (const std::size_t size : {std::size_t{100000}, std::size_t{5} << 20, std::size_t{40} << 20}) {
    for (int round = 0; round < 2; ++round) {  // the second round may reuse the first's memory
      LargeBuffer buffer(size);
      for (std::size_t i = 0; i < size; i += 4096) buffer.data()[i] = static_cast<std::uint8_t>(i >> 12);
      buffer.data()[size - 1] = 0x5A;
      LargeBuffer moved = std::move(buffer);
      EXPECT_EQ(buffer.size(), 0u);
      ASSERT_EQ(moved.size(), size);
      for (std::size_t i = 0; i < size; i += 4096)
        ASSERT_EQ(moved.data()[i], static_cast<std::uint8_t>(i >> 12)) << size << " at " << i;
      EXPECT_EQ(moved.data()[size - 1], 0x5A);
    }
  }
}

}  // namespace
}  // namespace changetocon
