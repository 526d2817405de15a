// The ".PAT" member's header and the ".dat" output's header. The member is
// rows of R = W / 2 bytes: a header row that starts with W and H, then H
// image rows; the ".dat" file is a 16-byte header (W, H, zeros) followed by
// the same image rows.
#pragma once

#include <cstddef>

namespace changetocon {

// ".PAT" member header; the rest of its header row is not read.
namespace PatHeader {
inline constexpr std::size_t width = 0;   // 16-bit W, pixels; two pixels to a byte
inline constexpr std::size_t height = 2;  // 16-bit H, image rows
inline constexpr std::size_t kSize = 4;
}  // namespace PatHeader

// ".dat" output header; bytes 4-15 are zero.
namespace DatHeader {
inline constexpr std::size_t width = 0;   // 16-bit
inline constexpr std::size_t height = 2;  // 16-bit
inline constexpr std::size_t kSize = 16;
}  // namespace DatHeader

}  // namespace changetocon
