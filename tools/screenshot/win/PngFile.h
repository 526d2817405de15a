// Writes 32-bit pixels as a PNG file, compressed with zlib: enough for the
// screenshot tool, which has no image library on Windows to call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace changetocon::screenshot {

// `pixels` holds `height` rows of `width` pixels, top row first, each pixel
// as the bytes blue, green, red, unused (a 32-bit DIB). True when written.
bool WritePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> pixels);

}  // namespace changetocon::screenshot
