/*
 * Checks how a gzip package becomes an image, by compressing known bytes in memory, damaging or
 * extending them, and comparing what the decoders deliver. Most tests go through GunzipAll, which
 * gathers the chunks given to the sink so that the streaming decoder and the one-call path can be
 * held to the same outcome. The one-call decoder is also tested alone, for what it accepts and
 * what it declines, and those tests skip themselves when it is not built in. The last tests read
 * packages from a file and check the buffer type that holds a whole image.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <memory>

#include "Changetocon/pipeline/Gunzip.h"
#include "Changetocon/pipeline/InflateWhole.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

using testing::Bytes;

// What one run delivered. After a failure the image still holds the chunks that reached the sink
// before the error.
struct Gunzipped {
  Status status;
  Bytes image;
  std::uint64_t length = 0;
};

// The two decoders: zlib's stream, and the one-call path that falls back
// to it. Every test of the stream's outcome holds for both.
enum class Decoder { Stream, OneCallFirst };
constexpr Decoder kDecoders[] = {Decoder::Stream, Decoder::OneCallFirst};
const char* Name(Decoder decoder) { return decoder == Decoder::Stream ? "stream" : "one call first"; }

// Runs one decoder over bytes in memory. The input must outlive the call, because the source
// borrows it.
Gunzipped GunzipAll(const Bytes& input, std::uint64_t limit = 1 << 30, Decoder decoder = Decoder::Stream) {
  Gunzipped out;
  MemorySource source(input, "pkg.001");
  // This sink accepts every chunk, so a failed status comes from the decoder or its limit and not
  // from the sink.
  const ChunkSink sink = [&out](ConstByteSpan chunk) {
    out.image.insert(out.image.end(), chunk.begin(), chunk.end());
    return Status::Ok();
  };
  // GunzipPackage may leave its whole-image buffer here. It is dropped on return, which is
  // harmless because the sink has copied the bytes into the result.
  std::shared_ptr<LargeBuffer> image;
  out.status = decoder == Decoder::Stream ? GunzipStream(source, limit, sink, out.length)
                                          : GunzipPackage(source, limit, limit, sink, out.length, image);
  return out;
}

Bytes Sample(std::size_t size) {
  Bytes bytes(size);
  // The first term repeats every 256 bytes; the second changes every 512, so neighbouring 512-byte
  // blocks differ. Byte 0 is 0, while byte 512 is 0 ^ 1 = 1, and a block lost or repeated by a
  // decoder shows.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  return bytes;
}

// zlib's deflate with the given wrapper (windowBits), and for gzip an
// optional header of the caller's.
Bytes ZlibWrapped(const Bytes& data, int windowBits, gz_header* gzipHeader = nullptr) {
  z_stream stream{};
  // In zlib, 15 gives the zlib wrapper, -15 raw deflate and 15 + 16 gzip, all with the same 32 KiB
  // window.
  deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // The header has to be set after deflateInit2 and before both deflateBound, which counts its
  // size, and the first deflate call, which writes it.
  if (gzipHeader != nullptr) deflateSetHeader(&stream, gzipHeader);
  Bytes out(deflateBound(&stream, data.size()) + 64);
  // The zlib field may be declared non-const, but deflate only reads the input.
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // One call is enough to finish, since the output buffer is at least as large as deflateBound
  // asks for.
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(GunzipStream, DecodesOneMemberWithOrWithoutFileNameAndIgnoresWhatFollows) {
  const Bytes image = Sample(1 << 20);  // several output chunks
  const Bytes plain = testing::Gzip(image);
  const Bytes named = testing::Gzip(image, {.fileName = "knit.tar"});
  const Bytes trailing = testing::Concat({plain, testing::ToBytes("garbage after the member")});
  // Only the first member counts: the expected length stays 1048576, not 1048676 with the 100
  // bytes of the second.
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
  // A gzip member ends with a 4-byte CRC-32 and a 4-byte length, low byte first. This flips a bit
  // of the CRC's low byte; the same flip at size - 4 turns the length 5000 (0x1388) into 5001.
  badCrc.at(badCrc.size() - 8) ^= 0x01;
  Bytes badLength = good;
  badLength.at(badLength.size() - 4) ^= 0x01;
  Bytes badDeflate = good;
  // With no file name the header takes 10 bytes, so offset 12 is the third byte of the deflate
  // data.
  badDeflate.at(12) ^= 0xFF;
  struct Case {
    const char* what;
    Bytes input;
    ErrorKind kind;
  };
  // The kind depends on how much was readable: a lone 0x1F is not yet recognised as gzip, while
  // five bytes of a real header are gzip cut short. No input at all has a kind of its own.
  const Case cases[] = {
      {"empty file", {}, ErrorKind::EmptyPackage},
      {"one byte", {0x1F}, ErrorKind::NotGzip},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 5), ErrorKind::TruncatedGzip},
      {"cut inside the data", Bytes(good.begin(), good.begin() + good.size() / 2), ErrorKind::TruncatedGzip},
      {"cut inside the trailer", Bytes(good.begin(), good.end() - 3), ErrorKind::TruncatedGzip},
      {"crc32 mismatch", badCrc, ErrorKind::BadGzipChecksum},
      {"length mismatch", badLength, ErrorKind::BadGzipLength},
      {"plain text", testing::ToBytes("this is not compressed at all"), ErrorKind::NotGzip},
      {"zlib wrapper", ZlibWrapped(Sample(100), 15), ErrorKind::NotGzip},
      {"raw deflate", ZlibWrapped(Sample(100), -15), ErrorKind::NotGzip},
  };
  for (const Decoder decoder : kDecoders) {
    for (const Case& c : cases) {
      const Gunzipped result = GunzipAll(c.input, 1 << 30, decoder);
      ASSERT_FALSE(result.status.ok()) << c.what << ", " << Name(decoder);
      EXPECT_EQ(result.status.problem().kind, c.kind) << c.what << ", " << Name(decoder);
      EXPECT_EQ(result.status.problem().file, "pkg.001") << c.what;
    }
    // Damaged deflate data is some data error; which one depends on where the damage falls.
    EXPECT_FALSE(GunzipAll(badDeflate, 1 << 30, decoder).status.ok());
  }
}

TEST(GunzipStream, StopsAtTheImageLimit) {
  const Bytes bomb = testing::Gzip(Bytes(4 << 20, 0));
  for (const Decoder decoder : kDecoders) {
    const Gunzipped over = GunzipAll(bomb, 1 << 20, decoder);
    ASSERT_FALSE(over.status.ok()) << Name(decoder);
    EXPECT_EQ(over.status.problem().kind, ErrorKind::ImageTooLarge);
    // The limit also binds what the sink receives: chunks may arrive before the error, but
    // together never more than 1 MiB.
    EXPECT_LE(over.image.size(), std::size_t{1} << 20);
    EXPECT_TRUE(GunzipAll(bomb, 4 << 20, decoder).status.ok());  // exactly at the limit is allowed
  }
}

TEST(GunzipStream, SinkFailureStopsTheStream) {
  const Bytes package = testing::Gzip(Sample(1 << 20));  // the source only borrows the bytes
  MemorySource source(package, "pkg.001");
  std::uint64_t length = 0;
  int calls = 0;
  const Status status = GunzipStream(
      source, 1 << 30,
      [&calls](ConstByteSpan) -> Status {
        ++calls;
        return Problem{ErrorKind::TruncatedArchive, {}, {}, 0, {}, "stop"};
      },
      length);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.problem().detail, "stop");
  // The image is large enough for several chunks, so a single call shows that decoding ended at
  // the first refusal.
  EXPECT_EQ(calls, 1);
}

// A gzip member whose header carries a CRC-16 of itself (FHCRC), which
// zlib checks and libdeflate does not.
Bytes GzipWithHeaderCrc(const Bytes& data) {
  // The header must live until deflate has written it, which holds because ZlibWrapped finishes
  // the stream before it returns.
  gz_header header{};
  header.hcrc = 1;
  return ZlibWrapped(data, 15 + 16, &header);
}

// Overwrites the last four bytes with the length, low byte first: 4999 (0x1387) becomes 87 13 00
// 00. The member must have at least four bytes.
void PutTrailerLength(Bytes& member, std::uint32_t length) {
  for (int i = 0; i < 4; ++i) member[member.size() - 4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

TEST(InflateWhole, DecodesAPlainMemberInOneCall) {
  if (!WholeInflateAvailable()) GTEST_SKIP() << "built without libdeflate";
  const Bytes image = Sample(3 << 20);
  for (const Bytes& member : {testing::Gzip(image), testing::Gzip(image, {.fileName = "knit.tar"})}) {
    LargeBuffer out;
    ASSERT_TRUE(InflateWhole(member, 1 << 30, out));
    // This has to stop the test on a mismatch, because the comparison below reads image.size()
    // bytes from the buffer.
    ASSERT_EQ(out.size(), image.size());
    EXPECT_EQ(std::memcmp(out.data(), image.data(), image.size()), 0);
  }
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
  // Declining is not the same as failing. Bytes after the member or a second member make the
  // one-call decoder decline, yet the stream accepts them; a wrong CRC-32 or a cut fails in both.
  // The limit of 4999 is one byte short of the 5000-byte image.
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
      {"not gzip", ZlibWrapped(image, 15), 1 << 20},
  };
  for (const Case& c : cases) {
    LargeBuffer out;
    EXPECT_FALSE(InflateWhole(c.input, c.limit, out)) << c.what;
    // A declined call must leave the buffer empty, so that no partial image can be taken for a
    // result.
    EXPECT_EQ(out.size(), 0u) << c.what;
    // A declined package gets the stream's verdict, success or failure.
    const Gunzipped stream = GunzipAll(c.input, c.limit, Decoder::Stream);
    const Gunzipped oneCallFirst = GunzipAll(c.input, c.limit, Decoder::OneCallFirst);
    // Both must agree before the problems are compared, since a problem is read only from a failed
    // status.
    ASSERT_EQ(oneCallFirst.status.ok(), stream.status.ok()) << c.what;
    if (!stream.status.ok()) {
      EXPECT_EQ(oneCallFirst.status.problem().kind, stream.status.problem().kind) << c.what;
    }
    // This holds for failures too: the attempt in one call must pass nothing to the sink before
    // the stream takes over, or bytes would arrive twice.
    EXPECT_EQ(oneCallFirst.image, stream.image) << c.what;
  }
}

TEST(GunzipPackage, ReadsAFileWholeAndStreamsItAgainWhenDeclined) {
  const Bytes image = Sample(1 << 20);
  testing::TempDir directory;
  struct Case {
    Bytes package;
    bool inflatedWhole;
  };
  // The first package is inflated whole only where libdeflate is built in. The second has 100
  // bytes after its member, so it takes the stream in every build.
  const Case cases[] = {{testing::Gzip(image), WholeInflateAvailable()},
                        {testing::Concat({testing::Gzip(image), Bytes(100, 0)}), false}};
  for (const auto& [package, inflatedWhole] : cases) {
    const auto path = directory.path() / "pkg.001";
    testing::WriteFile(path, package);
    FileSource source(path);
    ASSERT_TRUE(source.is_open());
    Bytes out;
    std::uint64_t length = 0;
    std::shared_ptr<LargeBuffer> whole;
    const Status status = GunzipPackage(
        source, 1 << 30, 1 << 30,
        [&out](ConstByteSpan chunk) {
          out.insert(out.end(), chunk.begin(), chunk.end());
          return Status::Ok();
        },
        length, whole);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(length, image.size());
    // For the declined package this shows that streaming began again at the start of the file,
    // although the source had already been read.
    EXPECT_EQ(out, image);
    // The buffer pointer is set exactly when the one-call path produced the image, so it tells
    // which path ran.
    EXPECT_EQ(whole != nullptr, inflatedWhole);
  }
}

TEST(LargeBuffer, BytesStayWhereTheyWereWrittenThroughMovesAndReuse) {
  // Heap-backed, mapped and kept for reuse, mapped and handed back.
  for (const std::size_t size : {std::size_t{100000}, std::size_t{5} << 20, std::size_t{40} << 20}) {
    for (int round = 0; round < 2; ++round) {  // the second round may reuse the first's memory
      LargeBuffer buffer(size);
      // Marks one byte in every 4096 with its block number modulo 256, so block 257 holds 1. That
      // touches the whole range without writing each byte.
      for (std::size_t i = 0; i < size; i += 4096) buffer.data()[i] = static_cast<std::uint8_t>(i >> 12);
      // The last index is not a multiple of 4096 for any of these sizes, so this does not
      // overwrite a mark.
      buffer.data()[size - 1] = 0x5A;
      LargeBuffer moved = std::move(buffer);
      // The source of a move must be left empty, so that only one object owns the memory.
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
