// Unaligned little-endian access to byte spans. Members and outputs are
// byte strings with fields at arbitrary offsets, so values are assembled
// byte by byte instead of casting buffers to structs (alignment, aliasing
// and host byte order would all bite).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace changetocon {

using ByteSpan = std::span<std::uint8_t>;
using ConstByteSpan = std::span<const std::uint8_t>;

// True when `width` bytes starting at `offset` lie inside `bytes`; safe
// against overflow of offset + width.
constexpr bool FitsIn(ConstByteSpan bytes, std::uint64_t offset, std::uint64_t width) {
  return offset <= bytes.size() && width <= bytes.size() - offset;
}

// The accessors below are for layouts whose size the caller has already
// checked (a 128-byte row, a buffer it allocated); untrusted offsets are
// checked with FitsIn first.
inline std::uint16_t GetLe16(ConstByteSpan bytes, std::size_t offset) {
  assert(FitsIn(bytes, offset, 2));
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t GetLe32(ConstByteSpan bytes, std::size_t offset) {
  assert(FitsIn(bytes, offset, 4));
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline void PutLe16(ByteSpan bytes, std::size_t offset, std::uint16_t value) {
  assert(FitsIn(bytes, offset, 2));
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutLe32(ByteSpan bytes, std::size_t offset, std::uint32_t value) {
  assert(FitsIn(bytes, offset, 4));
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  bytes[offset + 2] = static_cast<std::uint8_t>(value >> 16);
  bytes[offset + 3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace changetocon
