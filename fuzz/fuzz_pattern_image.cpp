// The ".PAT" pattern image converter on raw member bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using fuzz::Require;
  constexpr std::size_t kDatHeaderSize = 16;
  const ConstByteSpan member(data, size);
  MemberBytes image(std::vector<std::uint8_t>(member.begin(), member.end()));
  const Status status = ConvertPatternImage(image);
  if (size < 4) {
    Require(!status.ok(), "a member without its four header bytes fails");
  } else {
    // R = W / 2 bytes a row; the member holds a header row and H image rows.
    const std::uint64_t rowBytes = GetLe16(member, 0) / 2;
    const std::uint64_t height = GetLe16(member, 2);
    Require(status.ok() == (size >= rowBytes * (height + 1)), "a member shorter than R x (H + 1) fails");
    if (status.ok()) {
      Require(image.size() == kDatHeaderSize + rowBytes * height, ".dat is 16 + R x H");
      Require(std::equal(member.begin(), member.begin() + 4, image.begin()), ".dat starts with W and H");
    }
  }
  if (!status.ok()) Require(fuzz::Same(image, member), "a failure leaves the member as stored");
  return 0;
}
