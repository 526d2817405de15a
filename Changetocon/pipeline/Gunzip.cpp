#include "Changetocon/pipeline/Gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Changetocon/pipeline/InflateWhole.h"
#include "Changetocon/core/LargeBuffer.h"

namespace changetocon {

namespace {

// Large chunks keep zlib's inner loop busy: per-call overhead dominates
// below a few kilobytes.
constexpr std::size_t kInputChunk = 128 * 1024;
constexpr std::size_t kOutputChunk = 256 * 1024;
constexpr int kGzipOnlyWindowBits = 15 + 16;

struct InflateStream {
  z_stream stream{};
  bool initialised = false;
  ~InflateStream() {
    if (initialised) inflateEnd(&stream);
  }
};

Problem GzipProblem(ErrorKind kind, const std::string& file, std::uint64_t offset, std::string detail = {}) {
  return Problem{kind, file, {}, offset, {}, std::move(detail)};
}

// zlib reports every data error as Z_DATA_ERROR; its message tells which.
ErrorKind ClassifyDataError(const char* message) {
  const std::string text = message != nullptr ? message : "";
  if (text == "incorrect header check" || text == "unknown compression method" ||
      text == "invalid window size" || text == "unknown header flags set")
    return ErrorKind::NotGzip;
  if (text == "incorrect data check") return ErrorKind::BadGzipChecksum;
  if (text == "incorrect length check") return ErrorKind::BadGzipLength;
  return ErrorKind::CorruptGzip;
}

}  // namespace

Status GunzipStream(ByteSource& source, std::uint64_t imageLimit, const ChunkSink& sink,
                    std::uint64_t& imageLength) {
  imageLength = 0;
  InflateStream inflater;
  z_stream& stream = inflater.stream;
  const int init = inflateInit2(&stream, kGzipOnlyWindowBits);
  if (init != Z_OK) return GzipProblem(ErrorKind::OutOfMemory, source.label(), 0, "zlib initialisation");
  inflater.initialised = true;

  // Left uninitialised: zlib and the reads write every byte before it is
  // used, and zero-filling 384 KiB per package was most of the cost of a
  // small package.
  const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(kInputChunk);
  const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(kOutputChunk);
  std::uint64_t totalIn = 0;
  bool endOfInput = false;

  for (;;) {
    if (stream.avail_in == 0 && !endOfInput) {
      std::size_t got = 0;
      if (Status read = source.Read(ByteSpan(input.get(), kInputChunk), got); !read.ok()) return read;
      endOfInput = got == 0;
      totalIn += got;
      stream.next_in = input.get();
      stream.avail_in = static_cast<uInt>(got);
    }
    if (stream.avail_in == 0 && endOfInput) {
      if (totalIn == 0) return GzipProblem(ErrorKind::EmptyPackage, source.label(), 0);
      if (totalIn < 2) return GzipProblem(ErrorKind::NotGzip, source.label(), 0, "too short to be gzip");
      return GzipProblem(ErrorKind::TruncatedGzip, source.label(), totalIn);
    }

    stream.next_out = output.get();
    stream.avail_out = static_cast<uInt>(kOutputChunk);
    const int rc = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = kOutputChunk - stream.avail_out;
    if (produced > 0) {
      imageLength += produced;
      if (imageLength > imageLimit)
        return GzipProblem(ErrorKind::ImageTooLarge, source.label(), imageLimit);
      if (Status sunk = sink(ConstByteSpan(output.get(), produced)); !sunk.ok()) return sunk;
    }
    switch (rc) {
      case Z_STREAM_END:
        return Status::Ok();
      case Z_OK:
      case Z_BUF_ERROR:  // needs more input: the loop reads it, or reports the truncation
        break;
      case Z_MEM_ERROR:
        return GzipProblem(ErrorKind::OutOfMemory, source.label(), 0, "zlib");
      case Z_DATA_ERROR:
        return GzipProblem(ClassifyDataError(stream.msg), source.label(), totalIn - stream.avail_in,
                           stream.msg != nullptr ? stream.msg : "");
      default:
        return GzipProblem(ErrorKind::CorruptGzip, source.label(), totalIn - stream.avail_in,
                           stream.msg != nullptr ? stream.msg : "");
    }
  }
}

namespace {

// Reads the whole source into `compressed` when it is as long as it says;
// false when it is not (it changed under the reader).
Status ReadWhole(ByteSource& source, std::uint64_t size, LargeBuffer& compressed, bool& whole) {
  whole = false;
  compressed = LargeBuffer(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  for (;;) {
    std::size_t got = 0;
    const std::size_t room = compressed.size() - filled;
    if (room == 0) {
      std::uint8_t probe = 0;
      if (Status read = source.Read(ByteSpan(&probe, 1), got); !read.ok()) return read;
      whole = got == 0;
      return Status::Ok();
    }
    if (Status read = source.Read(compressed.span().subspan(filled, room), got); !read.ok()) return read;
    if (got == 0) return Status::Ok();
    filled += got;
  }
}

// Reads `source` whole and inflates it in one call into `image` when its
// size and the image size its trailer claims are at most `limit` and the
// one call decodes it whole. Otherwise leaves `image` empty and `source`
// rewound, to be streamed. Fails only when reading or rewinding fails.
Status InflatePackageWhole(ByteSource& source, std::uint64_t limit, LargeBuffer& image) {
  const std::optional<std::uint64_t> size = source.SizeHint();
  if (!WholeInflateAvailable() || !size || *size == 0 || *size > limit) return Status::Ok();
  LargeBuffer compressed;
  bool whole = false;
  if (Status read = ReadWhole(source, *size, compressed, whole); !read.ok()) return read;
  if (whole && InflateWhole(ConstByteSpan(compressed.data(), compressed.size()), limit, image)) return Status::Ok();
  return source.Rewind();
}

}  // namespace

Status GunzipPackage(ByteSource& source, std::uint64_t imageLimit, std::uint64_t wholeInflateLimit,
                     const ChunkSink& sink, std::uint64_t& imageLength, std::shared_ptr<LargeBuffer>& image) {
  imageLength = 0;
  image.reset();
  auto whole = std::make_shared<LargeBuffer>();
  if (Status inflated = InflatePackageWhole(source, std::min(imageLimit, wholeInflateLimit), *whole);
      !inflated.ok())
    return inflated;
  if (whole->size() == 0) return GunzipStream(source, imageLimit, sink, imageLength);
  image = std::move(whole);
  imageLength = image->size();
  return sink(ConstByteSpan(image->data(), image->size()));
}

}  // namespace changetocon
