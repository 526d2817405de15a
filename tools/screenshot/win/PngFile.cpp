/*
 * Turns a block of 32-bit pixels into a truecolour PNG built wholly in memory, then writes it to
 * disk in one go. The pixels are repacked as filtered rows, deflated as one zlib stream and
 * wrapped in chunks appended to a growing buffer, so the order of the appends is the order in the
 * file.
 */
#include "PngFile.h"

#include <zlib.h>

#include <fstream>
#include <string_view>
#include <vector>

namespace changetocon::screenshot {
namespace {

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: length, type, data, and the CRC-32 of type and data.
void AppendChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  // The length counts the data alone, so an empty IEND still takes 12 bytes: length, type and CRC.
  AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t typeStart = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
  AppendBigEndian32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

bool WritePng(const std::filesystem::path& file, int width, int height, std::span<const std::uint8_t> pixels) {
  // Widening before multiplying keeps the product out of int range limits; surplus pixels are
  // accepted and ignored.
  if (width <= 0 || height <= 0 || pixels.size() < std::size_t(width) * std::size_t(height) * 4) return false;
  // Each row: filter type 0 (none), then red, green, blue per pixel.
  std::vector<std::uint8_t> raw;
  raw.reserve(std::size_t(height) * (1 + std::size_t(width) * 3));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    const std::uint8_t* row = pixels.data() + std::size_t(y) * std::size_t(width) * 4;
    for (int x = 0; x < width; ++x, row += 4) raw.insert(raw.end(), {row[2], row[1], row[0]});
  }
  // Goes in as the buffer's capacity and comes back from compress2 as the bytes used, hence the
  // resize after it.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
  packed.resize(packedSize);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  AppendBigEndian32(header, static_cast<std::uint32_t>(width));
  AppendBigEndian32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour, deflate, no filter set, no interlace
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // Flushing first makes a failed open or a late write error show in the result.
  return static_cast<bool>(out.flush());
}

}  // namespace changetocon::screenshot
