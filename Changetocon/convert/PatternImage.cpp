// ".PAT" pattern image -> ".dat". The member is rows of R = W / 2 bytes:
// a header row that starts with W and H, then H image rows. The ".dat" file
// is a 16-byte header (W, H, zeros) followed by the same image rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Changetocon/convert/Converters.h"

namespace changetocon {
namespace {

// ".PAT" member header; the rest of its header row is not read.
namespace PatHeader {
inline constexpr std::size_t width = 0;   // 16-bit W, pixels; two pixels to a byte
inline constexpr std::size_t height = 2;  // 16-bit H, image rows
inline constexpr std::size_t kSize = 4;
}  // namespace PatHeader

// ".dat" output header; bytes 4-15 are zero.
namespace DatHeader {
inline constexpr std::size_t width = 0;
inline constexpr std::size_t height = 2;
inline constexpr std::size_t kSize = 16;
}  // namespace DatHeader

}  // namespace

Status ConvertPatternImage(MemberBytes& member) {
  if (member.size() < PatHeader::kSize) {
    return MemberTooShort(member.size(), PatHeader::kSize, "for width and height");
  }

  const std::uint16_t width = GetLe16(member, PatHeader::width);
  const std::uint16_t height = GetLe16(member, PatHeader::height);
  // An odd width's last pixel has no byte of its own and is dropped. With
  // W below 8 the image rows start inside the 4 header bytes; they are
  // copied as image data all the same.
  const std::uint64_t rowBytes = width / 2;
  const std::uint64_t imageBytes = rowBytes * height;
  const std::uint64_t needed = std::max<std::uint64_t>(PatHeader::kSize, rowBytes + imageBytes);
  if (member.size() < needed) {
    return MemberTooShort(member.size(), needed,
                          "for width " + std::to_string(width) + " and height " + std::to_string(height));
  }

  // Built in place: the image rows move to just after the 16-byte header,
  // which is then written over what lay before them. Rows shorter than 16
  // bytes move the image right, so the buffer grows first.
  const auto imageStart = static_cast<std::ptrdiff_t>(rowBytes);
  const auto imageLength = static_cast<std::ptrdiff_t>(imageBytes);
  if (rowBytes < DatHeader::kSize) {
    member.resize(DatHeader::kSize + imageBytes);
    std::copy_backward(member.begin() + imageStart, member.begin() + imageStart + imageLength,
                       member.begin() + static_cast<std::ptrdiff_t>(DatHeader::kSize) + imageLength);
  } else {
    std::copy(member.begin() + imageStart, member.begin() + imageStart + imageLength,
              member.begin() + static_cast<std::ptrdiff_t>(DatHeader::kSize));
    member.resize(DatHeader::kSize + imageBytes);
  }
  std::fill_n(member.begin(), DatHeader::kSize, std::uint8_t{0});
  PutLe16(member, DatHeader::width, width);
  PutLe16(member, DatHeader::height, height);
  return Status::Ok();
}

}  // namespace changetocon
