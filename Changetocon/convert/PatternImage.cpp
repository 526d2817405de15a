// ".PAT" pattern image -> ".dat" (layouts in PatternLayout.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/convert/PatternLayout.h"

namespace changetocon {

Status ConvertPatternImage(MemberBytes& member) {
  if (member.size() < PatHeader::kSize) {
    return MemberTooShort(member.size(), PatHeader::kSize);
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
    return MemberTooShort(member.size(), needed);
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
