// The package inflated in one call, for packages read whole into memory:
// libdeflate decodes a whole buffer about 2.5 times as fast as zlib's
// streaming inflate. It needs the whole input and an output buffer of the
// image's size, so it is only tried on images up to a limit.
#pragma once

#include <cstdint>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/LargeBuffer.h"

namespace changetocon {

// Deflate expands at most 1032:1: a gzip trailer that claims more than
// this many times its file's size is a lie, not an image length.
inline constexpr std::uint64_t kMostDeflateExpansion = 1032;

// Whether this build has the one-call decoder.
bool WholeInflateAvailable();

// Inflates `compressed` into `image` in one call. Declines (returns false,
// `image` empty) unless `compressed` is one gzip member of the plain form
// (no header checksum, which only zlib checks) whose trailer claims an
// image of 1 to `limit` bytes, and it decodes whole to exactly that many
// bytes with its CRC-32 matching. A declined package is streamed by zlib,
// which then tells exactly what is wrong with it, if anything.
bool InflateWhole(ConstByteSpan compressed, std::uint64_t limit, LargeBuffer& image);

}  // namespace changetocon
