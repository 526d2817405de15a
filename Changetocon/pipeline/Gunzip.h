// Streamed decoding of the package's gzip member with zlib.
#pragma once

#include <cstdint>
#include <functional>

#include "Changetocon/convert/ByteOrder.h"
#include "Changetocon/pipeline/ByteSource.h"
#include "Changetocon/pipeline/Diagnostics.h"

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

}  // namespace changetocon
