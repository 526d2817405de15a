#include <gtest/gtest.h>

#include <zlib.h>

#include "Changetocon/pipeline/Gunzip.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

using testing::Bytes;

struct Gunzipped {
  Status status;
  Bytes image;
  std::uint64_t length = 0;
};

Gunzipped GunzipAll(const Bytes& input, std::uint64_t limit = 1 << 30) {
  Gunzipped out;
  MemorySource source(input, "pkg.001");
  out.status = GunzipStream(
      source, limit,
      [&out](ConstByteSpan chunk) {
        out.image.insert(out.image.end(), chunk.begin(), chunk.end());
        return Status::Ok();
      },
      out.length);
  return out;
}

Bytes Sample(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 9));
  return bytes;
}

Bytes ZlibWrapped(const Bytes& data, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&stream, data.size()) + 32);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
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
  const Bytes second = testing::Concat({plain, testing::Gzip(Sample(100))});
  for (const Bytes* input : {&plain, &named, &trailing, &second}) {
    const Gunzipped result = GunzipAll(*input);
    ASSERT_TRUE(result.status.ok());
    EXPECT_EQ(result.length, image.size());
    EXPECT_EQ(result.image, image);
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
  struct Case {
    const char* what;
    Bytes input;
    ErrorKind kind;
  };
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
  for (const Case& c : cases) {
    const Gunzipped result = GunzipAll(c.input);
    ASSERT_FALSE(result.status.ok()) << c.what;
    EXPECT_EQ(result.status.problem().kind, c.kind) << c.what;
    EXPECT_EQ(result.status.problem().file, "pkg.001") << c.what;
  }
  // Damaged deflate data is some data error; which one depends on where the damage falls.
  EXPECT_FALSE(GunzipAll(badDeflate).status.ok());
}

TEST(GunzipStream, StopsAtTheImageLimit) {
  const Bytes bomb = testing::Gzip(Bytes(4 << 20, 0));
  const Gunzipped over = GunzipAll(bomb, 1 << 20);
  ASSERT_FALSE(over.status.ok());
  EXPECT_EQ(over.status.problem().kind, ErrorKind::ImageTooLarge);
  EXPECT_LE(over.image.size(), std::size_t{1} << 20);
  EXPECT_TRUE(GunzipAll(bomb, 4 << 20).status.ok());  // exactly at the limit is allowed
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
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace changetocon
