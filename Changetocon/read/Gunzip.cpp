#include "Changetocon/read/Gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Changetocon/read/InflateWhole.h"

namespace changetocon {

namespace {

// Large chunks keep zlib's inner loop busy: per-call overhead dominates
// below a few kilobytes.
constexpr std::size_t kInputChunk = 128 * 1024;
constexpr std::size_t kOutputChunk = 256 * 1024;
// The member's header and trailer are read here; zlib inflates only the
// deflate data between them, so each failure is known by where it arose.
constexpr int kRawDeflateWindowBits = -15;

// A gzip member starts with ID1 ID2 and the deflate method (RFC 1952); it
// ends with the CRC-32 and ISIZE, the image length modulo 2^32.
constexpr std::array<std::uint8_t, 3> kGzipMemberStart = {0x1F, 0x8B, 0x08};

// The member header (RFC 1952, 2.3): ID1 ID2 CM FLG MTIME(4) XFL OS, then
// the parts FLG announces, in this order.
namespace GzipHeader {
constexpr std::size_t id1 = 0;
constexpr std::size_t id2 = 1;
constexpr std::size_t method = 2;
constexpr std::size_t flags = 3;
constexpr std::size_t kFixedSize = 10;
constexpr std::uint8_t kHeaderCrc = 0x02;  // FHCRC: a CRC-16 of the header before it
constexpr std::uint8_t kExtra = 0x04;      // FEXTRA: a 2-byte length, then that many bytes
constexpr std::uint8_t kName = 0x08;       // FNAME: zero-terminated
constexpr std::uint8_t kComment = 0x10;    // FCOMMENT: zero-terminated
constexpr std::uint8_t kReserved = 0xE0;
}  // namespace GzipHeader

constexpr std::size_t kTrailerSize = 8;  // CRC32, ISIZE, little-endian

// Reads a member header as its bytes come, byte by byte, in whatever
// pieces the reads cut it into.
class HeaderReader {
 public:
  enum class Verdict { More, Done, Refused };

  // Takes header bytes from the front of `next`/`avail`.
  Verdict Take(const std::uint8_t*& next, uInt& avail) {
    while (avail > 0 && step_ != Step::Done) {
      const std::uint8_t byte = *next++;
      --avail;
      if (const GzipFault fault = Consume(byte); fault != GzipFault::None) {
        fault_ = fault;
        return Verdict::Refused;
      }
    }
    return step_ == Step::Done ? Verdict::Done : Verdict::More;
  }
  GzipFault fault() const { return fault_; }

 private:
  enum class Step { Fixed, ExtraLength, Extra, Name, Comment, HeaderCrc, Done };

  GzipFault Consume(std::uint8_t byte) {
    if (step_ != Step::HeaderCrc) crc_ = crc32(crc_, &byte, 1);
    switch (step_) {
      case Step::Fixed:
        fixed_[got_++] = byte;
        // The first two bytes are judged together, as a file of one byte is
        // too short rather than of another kind.
        if (got_ == GzipHeader::id2 + 1 &&
            (fixed_[GzipHeader::id1] != kGzipMemberStart[0] || fixed_[GzipHeader::id2] != kGzipMemberStart[1]))
          return GzipFault::NotGzipMagic;
        if (got_ == GzipHeader::method + 1 && byte != kGzipMemberStart[2]) return GzipFault::UnknownMethod;
        if (got_ == GzipHeader::flags + 1 && (byte & GzipHeader::kReserved) != 0) return GzipFault::ReservedFlags;
        if (got_ == GzipHeader::kFixedSize) Next(Step::ExtraLength);
        return GzipFault::None;
      case Step::ExtraLength:
        extraLeft_ |= static_cast<std::uint32_t>(byte) << (8 * got_++);
        if (got_ == 2) Next(Step::Extra);
        return GzipFault::None;
      case Step::Extra:
        if (--extraLeft_ == 0) Next(Step::Name);
        return GzipFault::None;
      case Step::Name:
        if (byte == 0) Next(Step::Comment);
        return GzipFault::None;
      case Step::Comment:
        if (byte == 0) Next(Step::HeaderCrc);
        return GzipFault::None;
      case Step::HeaderCrc:
        storedCrc_ |= static_cast<std::uint32_t>(byte) << (8 * got_++);
        if (got_ < 2) return GzipFault::None;
        if (storedCrc_ != (headerCrc_ & 0xFFFF)) return GzipFault::HeaderChecksum;
        Next(Step::Done);
        return GzipFault::None;
      case Step::Done:
        return GzipFault::None;
    }
    return GzipFault::None;
  }

  // Moves to `step`, passing over the parts the flags leave out.
  void Next(Step step) {
    const std::uint8_t flags = fixed_[GzipHeader::flags];
    got_ = 0;
    if (step == Step::ExtraLength && (flags & GzipHeader::kExtra) == 0) step = Step::Name;
    if (step == Step::Extra && extraLeft_ == 0) step = Step::Name;
    if (step == Step::Name && (flags & GzipHeader::kName) == 0) step = Step::Comment;
    if (step == Step::Comment && (flags & GzipHeader::kComment) == 0) step = Step::HeaderCrc;
    if (step == Step::HeaderCrc) {
      headerCrc_ = crc_;
      if ((flags & GzipHeader::kHeaderCrc) == 0) step = Step::Done;
    }
    step_ = step;
  }

  Step step_ = Step::Fixed;
  std::array<std::uint8_t, GzipHeader::kFixedSize> fixed_{};
  std::size_t got_ = 0;
  std::uint32_t extraLeft_ = 0;
  uLong crc_ = crc32(0, nullptr, 0);
  uLong headerCrc_ = 0;
  std::uint32_t storedCrc_ = 0;
  GzipFault fault_ = GzipFault::None;
};

struct InflateStream {
  z_stream stream{};
  bool initialised = false;
  ~InflateStream() {
    if (initialised) inflateEnd(&stream);
  }
};

Problem GzipProblem(ErrorKind kind, const std::string& file, std::uint64_t offset,
                    GzipFault fault = GzipFault::None) {
  return Problem{.kind = kind, .file = file, .offset = offset, .gzipFault = fault};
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
  if (inflateInit2(&stream, kRawDeflateWindowBits) != Z_OK)
    return GzipProblem(ErrorKind::OutOfMemory, source.label(), 0);
  inflater.initialised = true;

  // Left uninitialised: zlib and the reads write every byte before it is
  // used, and zero-filling 384 KiB per package was most of the cost of a
  // small package.
  const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(kInputChunk);
  const auto output = std::make_unique_for_overwrite<std::uint8_t[]>(kOutputChunk);
  std::uint64_t totalIn = 0;
  bool endOfInput = false;
  enum class Part { Header, Deflate, Trailer } part = Part::Header;
  HeaderReader header;
  uLong crc = crc32(0, nullptr, 0);
  std::array<std::uint8_t, kTrailerSize> trailer{};
  std::size_t trailerFill = 0;
  bool outputFull = false;  // zlib may hold output that needs no more input
  const auto consumed = [&] { return totalIn - stream.avail_in; };

  for (;;) {
    if (stream.avail_in == 0 && !endOfInput) {
      std::size_t got = 0;
      if (Status read = source.Read(ByteSpan(input.get(), kInputChunk), got); !read.ok()) return read;
      endOfInput = got == 0;
      totalIn += got;
      stream.next_in = input.get();
      stream.avail_in = static_cast<uInt>(got);
    }
    if (stream.avail_in == 0 && endOfInput && !outputFull) {
      if (totalIn == 0) return GzipProblem(ErrorKind::EmptyPackage, source.label(), 0);
      if (totalIn < 2) return GzipProblem(ErrorKind::NotGzip, source.label(), 0, GzipFault::TooShort);
      return GzipProblem(ErrorKind::TruncatedGzip, source.label(), totalIn);
    }

    if (part == Part::Header) {
      const std::uint8_t* next = stream.next_in;
      const HeaderReader::Verdict verdict = header.Take(next, stream.avail_in);
      stream.next_in = const_cast<Bytef*>(next);
      if (verdict == HeaderReader::Verdict::Refused) {
        const ErrorKind kind =
            header.fault() == GzipFault::HeaderChecksum ? ErrorKind::CorruptGzip : ErrorKind::NotGzip;
        return GzipProblem(kind, source.label(), consumed(), header.fault());
      }
      if (verdict == HeaderReader::Verdict::Done) part = Part::Deflate;
      continue;
    }

    if (part == Part::Trailer) {
      while (trailerFill < trailer.size() && stream.avail_in > 0) {
        trailer[trailerFill++] = *stream.next_in++;
        --stream.avail_in;
      }
      if (trailerFill < trailer.size()) continue;
      if (GetLe32(trailer, 0) != static_cast<std::uint32_t>(crc))
        return GzipProblem(ErrorKind::BadGzipChecksum, source.label(), consumed() - 4);
      if (GetLe32(trailer, 4) != static_cast<std::uint32_t>(imageLength))
        return GzipProblem(ErrorKind::BadGzipLength, source.label(), consumed());
      return NoteTrailingBytes(source, ConstByteSpan(stream.next_in, stream.avail_in),
                               ByteSpan(input.get(), kInputChunk), consumed(), diagnostics);
    }

    stream.next_out = output.get();
    stream.avail_out = static_cast<uInt>(kOutputChunk);
    const int rc = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = kOutputChunk - stream.avail_out;
    outputFull = stream.avail_out == 0;
    if (produced > 0) {
      imageLength += produced;
      if (imageLength > imageLimit)
        return Problem{.kind = ErrorKind::ImageTooLarge, .file = source.label(), .limit = imageLimit};
      crc = crc32(crc, output.get(), static_cast<uInt>(produced));
      if (Status sunk = sink(ConstByteSpan(output.get(), produced)); !sunk.ok()) return sunk;
    }
    switch (rc) {
      case Z_STREAM_END:
        part = Part::Trailer;
        outputFull = false;
        break;
      case Z_OK:
      case Z_BUF_ERROR:  // needs more input: the loop reads it, or reports the truncation
        break;
      case Z_MEM_ERROR:
        return GzipProblem(ErrorKind::OutOfMemory, source.label(), 0);
      default: {  // Z_DATA_ERROR: the deflate data itself is damaged
        Problem problem = GzipProblem(ErrorKind::CorruptGzip, source.label(), consumed(), GzipFault::DeflateData);
        if (stream.msg != nullptr) problem.zlibReason = stream.msg;
        return problem;
      }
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
