// Decoding the package's gzip member: streamed with zlib, or, for a
// package small enough to hold whole, in one call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Changetocon/core/ByteOrder.h"
#include "Changetocon/core/Diagnostics.h"
#include "Changetocon/core/LargeBuffer.h"
#include "Changetocon/read/ByteSource.h"

namespace changetocon {

using ChunkSink = std::function<Status(ConstByteSpan)>;

// Inflates exactly one gzip member read from `source`, from its first byte,
// handing the decompressed bytes to `sink` in chunks as they are produced.
// `imageLength` receives the number of bytes produced.
//
// Bytes after the member's trailer are not part of the package and are not
// decoded; when they are not all zero, a warning in `diagnostics` says how
// many there are and whether they begin another gzip member.
//
// Fails when the data is not gzip, is damaged, ends before the member's
// end, fails its CRC-32 or length check, or decompresses to more than
// `imageLimit` bytes; that limit is checked against the bytes inflated,
// never against the length the file's last bytes claim.
Status GunzipStream(ByteSource& source, std::uint64_t imageLimit, const ChunkSink& sink, std::uint64_t& imageLength,
                    Diagnostics& diagnostics);

// The package inflated in one call (see InflateWhole), several times faster
// than the stream, for a caller that holds the image anyway: the image, or
// nothing when the package is not one the call takes whole: a build without
// the one-call decoder, a source of unknown size or larger than `limit`, an
// image over `limit`, bytes after the member, or data
// the call does not decode whole. Never fails: the caller then streams the
// package with GunzipStream, which gives the exact verdict (a read error
// included). The trailer's claimed length is only a hint for the first
// buffer. Leaves the source at no particular place.
std::shared_ptr<LargeBuffer> InflatePackageWhole(ByteSource& source, std::uint64_t limit);

}  // namespace changetocon
