#include "Changetocon/read/InflateWhole.h"

#ifdef CHANGETOCON_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <memory>
#include <new>

namespace changetocon {

#ifdef CHANGETOCON_HAVE_LIBDEFLATE

namespace {

// gzip header fields (RFC 1952).
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kTrailerSize = 8;
constexpr std::uint8_t kId1 = 0x1F, kId2 = 0x8B, kDeflate = 8;
constexpr std::size_t kFlagsAt = 3;
constexpr std::uint8_t kHeaderCrcFlag = 0x02;

// The image length that a gzip member's trailer claims (its ISIZE: the
// length modulo 2^32), or 0 when `compressed` is too short to hold one.
// Bytes after the member would put something else there, so it is a hint.
std::uint64_t ClaimedImageLength(ConstByteSpan compressed) {
  if (compressed.size() < kHeaderSize + kTrailerSize) return 0;
  return GetLe32(compressed, compressed.size() - 4);
}

// The first buffer is the claim, but at most this many times the package's
// size (and never below the floor): a claim the data do not bear out must
// not take memory at will. A larger image grows the buffer fourfold a step,
// so a buffer is never more than four times what the image needed.
constexpr std::uint64_t kFirstBufferRatio = 32;
constexpr std::uint64_t kFirstBufferFloor = std::uint64_t{4} << 20;
constexpr std::uint64_t kGrowth = 4;

}  // namespace

bool WholeInflateAvailable() { return true; }

bool InflateWhole(ConstByteSpan compressed, std::uint64_t limit, LargeBuffer& image) {
  image = LargeBuffer();
  const std::uint64_t claimed = ClaimedImageLength(compressed);
  // Taken only when the member ends the file, so its ISIZE is the last
  // four bytes and libdeflate checks the image against it: any other claim
  // cannot come out right, and the stream takes the package.
  if (claimed == 0 || claimed > limit || claimed > compressed.size() * kMostDeflateExpansion) return false;
  if (compressed[0] != kId1 || compressed[1] != kId2 || compressed[2] != kDeflate ||
      (compressed[kFlagsAt] & kHeaderCrcFlag) != 0)
    return false;

  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  const std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
  if (!decompressor) throw std::bad_alloc();

  std::uint64_t capacity =
      std::min(claimed, std::max(kFirstBufferFloor, compressed.size() * kFirstBufferRatio));
  for (;;) {
    LargeBuffer output(static_cast<std::size_t>(capacity));
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_gzip_decompress_ex(
        decompressor.get(), compressed.data(), compressed.size(), output.data(), output.size(), &consumed,
        &produced);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE && capacity < claimed) {
      capacity = std::min(claimed, capacity * kGrowth);
      continue;
    }
    // Bytes after the member would mean the trailer read above was not its
    // own; zlib's stream then ignores them, as it does for any package.
    if (result != LIBDEFLATE_SUCCESS || consumed != compressed.size() || produced != claimed) return false;
    output.Truncate(produced);
    image = std::move(output);
    return true;
  }
}

#else

bool WholeInflateAvailable() { return false; }

bool InflateWhole(ConstByteSpan, std::uint64_t, LargeBuffer& image) {
  image = LargeBuffer();
  return false;
}

#endif

}  // namespace changetocon
