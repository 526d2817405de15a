// A libFuzzer custom mutator for gzip packages. Mutating the compressed
// bytes almost always breaks the deflate stream or its CRC, so the tar walk
// and the converters behind it would see little but garbage: most of the
// time the tar image is inflated, mutated and compressed again instead.
// The rest of the time the compressed bytes themselves are mutated, to keep
// exercising the gzip error paths.
#pragma once

#ifdef CHANGETOCON_LIBFUZZER

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace changetocon::fuzz {

// Images larger than this are mutated as compressed bytes only.
inline constexpr std::size_t kMutableImageCap = 1 << 20;

inline bool InflateImage(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& image) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  std::uint8_t chunk[16384];
  int rc = Z_OK;
  image.clear();
  while (rc == Z_OK && image.size() < kMutableImageCap) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    rc = inflate(&stream, Z_NO_FLUSH);
    image.insert(image.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  }
  inflateEnd(&stream);
  return rc == Z_STREAM_END;
}

// A small window and little memory: zlib's own state stays small, so each
// mutation costs little under the sanitizers.
inline bool DeflateImage(const std::vector<std::uint8_t>& image, std::vector<std::uint8_t>& packed) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 9 + 16, 1, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  packed.assign(deflateBound(&stream, static_cast<uLong>(image.size())) + 32, 0);
  stream.next_in = const_cast<Bytef*>(image.data());
  stream.avail_in = static_cast<uInt>(image.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  const int rc = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  return rc == Z_STREAM_END;
}

inline std::size_t MutatePackage(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed) {
  std::minstd_rand random(seed);
  std::vector<std::uint8_t> image;
  if (random() % 5 == 0 || !InflateImage(data, size, image)) return LLVMFuzzerMutate(data, size, maxSize);
  const std::size_t imageSize = image.size();
  image.resize(imageSize + 4096);  // room to grow
  image.resize(LLVMFuzzerMutate(image.data(), imageSize, image.size()));
  std::vector<std::uint8_t> packed;
  if (!DeflateImage(image, packed) || packed.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, packed.data(), packed.size());
  return packed.size();
}

}  // namespace changetocon::fuzz

#endif  // CHANGETOCON_LIBFUZZER
