// Streamed decoding of the package's gzip member with zlib.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/pipeline/ByteSource.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/LargeBuffer.h"

namespace changetocon {

using ChunkSink = std::function<Status(ConstByteSpan)>;

// Inflates exactly one gzip member read from `source`, handing the
// decompressed bytes to `sink` in chunks as they are produced. Bytes after
// the member's trailer are ignored. Fails when the data is not gzip, is
// damaged, ends before the member's end, fails its CRC-32 or length check,
// or decompresses to more than `imageLimit` bytes. `imageLength` receives
// the number of bytes produced.
Status GunzipStream(ByteSource& source, std::uint64_t imageLimit, const ChunkSink& sink,
                    std::uint64_t& imageLength);

// The same, faster for images the caller will hold in memory anyway: a
// source of at most `wholeInflateLimit` bytes whose trailer claims an image
// of at most that size is read whole and inflated in one call (see
// InflateWhole); `image` then holds the image and `sink` receives it in one
// piece, so the caller may keep views into it. Anything else, and any
// package the one call does not decode whole, is streamed as by
// GunzipStream with `image` left empty, so the outcome, and every failure,
// is the same either way. A `wholeInflateLimit` of 0 always streams.
Status GunzipPackage(ByteSource& source, std::uint64_t imageLimit, std::uint64_t wholeInflateLimit,
                     const ChunkSink& sink, std::uint64_t& imageLength, std::shared_ptr<LargeBuffer>& image);

}  // namespace changetocon
