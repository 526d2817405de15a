#include "Changetocon/pipeline/Gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Changetocon/pipeline/InflateWhole.h"

namespace changetocon {

namespace {

// Large chunks keep zlib's inner loop busy: per-call overhead dominates
// below a few kilobytes.
constexpr std::size_t kInputChunk = 128 * 1024;
constexpr std::size_t kOutputChunk = 256 * 1024;
constexpr int kGzipOnlyWindowBits = 15 + 16;

// A gzip member starts with ID1 ID2 and the deflate method (RFC 1952); it
// ends with the CRC-32 and ISIZE, the image length modulo 2^32.
constexpr std::array<std::uint8_t, 3> kGzipMemberStart = {0x1F, 0x8B, 0x08};

struct InflateStream {
  z_stream stream{};
  bool initialised = false;
  ~InflateStream() {
    if (initialised) inflateEnd(&stream);
  }
};

Problem GzipProblem(ErrorKind kind, const std::string& file, std::uint64_t offset, std::string detail = {}) {
  return Problem{.kind = kind, .file = file, .offset = offset, .detail = std::move(detail)};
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

// Looks at what follows the gzip member (`rest`, then the source's
// remaining bytes) and warns when it is not all zero padding.
Status NoteTrailingBytes(ByteSource& source, ConstByteSpan rest, ByteSpan buffer, std::uint64_t memberEnd,
                         Diagnostics& diagnostics) {
  std::uint64_t count = 0;
  bool nonZero = false;
  std::array<std::uint8_t, kGzipMemberStart.size()> head{};
  std::size_t headFill = 0;
  const auto look = [&](ConstByteSpan bytes) {
    for (std::size_t i = 0; headFill < head.size() && i < bytes.size(); ++i) head[headFill++] = bytes[i];
    count += bytes.size();
    nonZero = nonZero || std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
  };
  look(rest);
  const std::optional<std::uint64_t> size = source.SizeHint();
  // Once some byte is not zero, a file's size tells the count without reading on.
  while (!(nonZero && size)) {
    std::size_t got = 0;
    if (Status read = source.Read(buffer, got); !read.ok()) return read;
    if (got == 0) break;
    look(buffer.first(got));
  }
  if (!nonZero) return Status::Ok();
  if (size && *size > memberEnd) count = std::max(count, *size - memberEnd);
  const bool gzipMember = headFill == head.size() && head == kGzipMemberStart;
  diagnostics.warnings().push_back(Warning{
      .kind = gzipMember ? WarningKind::TrailingGzipMemberIgnored : WarningKind::TrailingBytesIgnored,
      .count = count});
  return Status::Ok();
}

}  // namespace

Status GunzipStream(ByteSource& source, std::uint64_t imageLimit, const ChunkSink& sink, std::uint64_t& imageLength,
                    Diagnostics& diagnostics) {
  imageLength = 0;
  // The last four bytes of the file are not known to be the trailer (bytes
  // may follow the member), so the length they claim decides nothing: the
  // bomb guard is the count of bytes inflated, checked as they come.
  if (Status rewound = source.Rewind(); !rewound.ok()) return rewound;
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
        return NoteTrailingBytes(source, ConstByteSpan(stream.next_in, stream.avail_in),
                                 ByteSpan(input.get(), kInputChunk), totalIn - stream.avail_in, diagnostics);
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

// The whole source in one buffer, when it is as long as it said; nothing
// when it is not (it changed under the reader) or cannot be read.
std::optional<LargeBuffer> ReadWhole(ByteSource& source, std::uint64_t size) {
  LargeBuffer compressed(static_cast<std::size_t>(size));
  std::size_t filled = 0;
  while (filled < compressed.size()) {
    std::size_t got = 0;
    if (!source.Read(compressed.span().subspan(filled), got).ok() || got == 0) return std::nullopt;
    filled += got;
  }
  std::uint8_t probe = 0;
  std::size_t got = 0;
  if (!source.Read(ByteSpan(&probe, 1), got).ok() || got != 0) return std::nullopt;
  return compressed;
}

}  // namespace

std::shared_ptr<LargeBuffer> InflatePackageWhole(ByteSource& source, std::uint64_t limit) {
  const std::optional<std::uint64_t> size = source.SizeHint();
  if (!WholeInflateAvailable() || !size || *size == 0 || *size > limit) return nullptr;
  if (!source.Rewind().ok()) return nullptr;
  const std::optional<LargeBuffer> compressed = ReadWhole(source, *size);
  if (!compressed) return nullptr;
  auto image = std::make_shared<LargeBuffer>();
  if (!InflateWhole(ConstByteSpan(compressed->data(), compressed->size()), limit, *image)) return nullptr;
  return image;
}

}  // namespace changetocon
