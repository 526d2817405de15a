#include "Changetocon/read/Gunzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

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
        return ConsumeFixed(byte);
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

  // A byte of the fixed part: ID1 ID2 CM FLG are judged as they come.
  GzipFault ConsumeFixed(std::uint8_t byte) {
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

// Inflates one gzip member, a step at a time: the header byte by byte, the
// deflate data a chunk at a time, the trailer; each step reads more input
// when it has none.
class MemberInflater {
 public:
  MemberInflater(ByteSource& source, std::uint64_t imageLimit, const ChunkSink& sink, std::uint64_t& imageLength,
                 Diagnostics& diagnostics)
      : source_(source), imageLimit_(imageLimit), sink_(sink), imageLength_(imageLength), diagnostics_(diagnostics) {}

  Status Run() {
    if (Status started = Start(); !started.ok()) return started;
    for (;;) {
      if (std::optional<Status> end = Step(); end) return *std::move(end);
    }
  }

 private:
  enum class Part { Header, Deflate, Trailer };

  Status Start() {
    if (inflateInit2(&stream_, kRawDeflateWindowBits) != Z_OK)
      return GzipProblem(ErrorKind::OutOfMemory, source_.label(), 0);
    inflater_.initialised = true;
    // Left uninitialised: zlib and the reads write every byte before it is
    // used, and zero-filling 384 KiB per package was most of the cost of a
    // small package.
    input_ = std::make_unique_for_overwrite<std::uint8_t[]>(kInputChunk);
    output_ = std::make_unique_for_overwrite<std::uint8_t[]>(kOutputChunk);
    return Status::Ok();
  }

  // Nothing while the member goes on; its end's status once it ends.
  std::optional<Status> Step() {
    if (stream_.avail_in == 0 && !endOfInput_) {
      if (Status read = ReadInput(); !read.ok()) return read;
    }
    if (stream_.avail_in == 0 && endOfInput_ && !outputFull_) return EndedEarly();
    switch (part_) {
      case Part::Header:
        return TakeHeader();
      case Part::Trailer:
        return TakeTrailer();
      case Part::Deflate:
        return InflateChunk();
    }
    return std::nullopt;
  }

  Status ReadInput() {
    std::size_t got = 0;
    if (Status read = source_.Read(ByteSpan(input_.get(), kInputChunk), got); !read.ok()) return read;
    endOfInput_ = got == 0;
    totalIn_ += got;
    stream_.next_in = input_.get();
    stream_.avail_in = static_cast<uInt>(got);
    return Status::Ok();
  }

  // The file ended inside the member.
  Problem EndedEarly() const {
    if (totalIn_ == 0) return GzipProblem(ErrorKind::EmptyPackage, source_.label(), 0);
    if (totalIn_ < 2) return GzipProblem(ErrorKind::NotGzip, source_.label(), 0, GzipFault::TooShort);
    return GzipProblem(ErrorKind::TruncatedGzip, source_.label(), totalIn_);
  }

  std::optional<Status> TakeHeader() {
    const std::uint8_t* next = stream_.next_in;
    const HeaderReader::Verdict verdict = header_.Take(next, stream_.avail_in);
    stream_.next_in = const_cast<Bytef*>(next);
    if (verdict == HeaderReader::Verdict::Refused) {
      const ErrorKind kind = header_.fault() == GzipFault::HeaderChecksum ? ErrorKind::CorruptGzip : ErrorKind::NotGzip;
      return GzipProblem(kind, source_.label(), Consumed(), header_.fault());
    }
    if (verdict == HeaderReader::Verdict::Done) part_ = Part::Deflate;
    return std::nullopt;
  }

  std::optional<Status> TakeTrailer() {
    while (trailerFill_ < trailer_.size() && stream_.avail_in > 0) {
      trailer_[trailerFill_++] = *stream_.next_in++;
      --stream_.avail_in;
    }
    if (trailerFill_ < trailer_.size()) return std::nullopt;
    if (GetLe32(trailer_, 0) != static_cast<std::uint32_t>(crc_))
      return GzipProblem(ErrorKind::BadGzipChecksum, source_.label(), Consumed() - 4);
    if (GetLe32(trailer_, 4) != static_cast<std::uint32_t>(imageLength_))
      return GzipProblem(ErrorKind::BadGzipLength, source_.label(), Consumed());
    return NoteTrailingBytes(source_, ConstByteSpan(stream_.next_in, stream_.avail_in),
                             ByteSpan(input_.get(), kInputChunk), Consumed(), diagnostics_);
  }

  std::optional<Status> InflateChunk() {
    stream_.next_out = output_.get();
    stream_.avail_out = static_cast<uInt>(kOutputChunk);
    const int rc = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t produced = kOutputChunk - stream_.avail_out;
    outputFull_ = stream_.avail_out == 0;
    if (produced > 0) {
      if (Status passed = PassOn(produced); !passed.ok()) return passed;
    }
    return AfterInflate(rc);
  }

  // The chunk zlib produced: counted against the limit, summed, given to the sink.
  Status PassOn(std::size_t produced) {
    imageLength_ += produced;
    if (imageLength_ > imageLimit_)
      return Problem{.kind = ErrorKind::ImageTooLarge, .file = source_.label(), .limit = imageLimit_};
    crc_ = crc32(crc_, output_.get(), static_cast<uInt>(produced));
    return sink_(ConstByteSpan(output_.get(), produced));
  }

  // What zlib's answer means for the member.
  std::optional<Status> AfterInflate(int rc) {
    switch (rc) {
      case Z_STREAM_END:
        part_ = Part::Trailer;
        outputFull_ = false;
        return std::nullopt;
      case Z_OK:
      case Z_BUF_ERROR:  // needs more input: the next step reads it, or reports the truncation
        return std::nullopt;
      case Z_MEM_ERROR:
        return GzipProblem(ErrorKind::OutOfMemory, source_.label(), 0);
      default: {  // Z_DATA_ERROR: the deflate data itself is damaged
        Problem problem = GzipProblem(ErrorKind::CorruptGzip, source_.label(), Consumed(), GzipFault::DeflateData);
        if (stream_.msg != nullptr) problem.zlibReason = stream_.msg;
        return problem;
      }
    }
  }

  std::uint64_t Consumed() const { return totalIn_ - stream_.avail_in; }

  ByteSource& source_;
  const std::uint64_t imageLimit_;
  const ChunkSink& sink_;
  std::uint64_t& imageLength_;
  Diagnostics& diagnostics_;
  InflateStream inflater_;
  z_stream& stream_ = inflater_.stream;
  std::unique_ptr<std::uint8_t[]> input_;
  std::unique_ptr<std::uint8_t[]> output_;
  std::uint64_t totalIn_ = 0;
  bool endOfInput_ = false;
  Part part_ = Part::Header;
  HeaderReader header_;
  uLong crc_ = crc32(0, nullptr, 0);
  std::array<std::uint8_t, kTrailerSize> trailer_{};
  std::size_t trailerFill_ = 0;
  bool outputFull_ = false;  // zlib may hold output that needs no more input
};

}  // namespace

Status GunzipStream(ByteSource& source, std::uint64_t imageLimit, const ChunkSink& sink, std::uint64_t& imageLength,
                    Diagnostics& diagnostics) {
  imageLength = 0;
  // The last four bytes of the file are not known to be the trailer (bytes
  // may follow the member), so the length they claim decides nothing: the
  // bomb guard is the count of bytes inflated, checked as they come.
  if (Status rewound = source.Rewind(); !rewound.ok()) return rewound;
  return MemberInflater(source, imageLimit, sink, imageLength, diagnostics).Run();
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
