// The stitch and speed parameter table converters, both on the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "fuzz/FuzzSupport.h"

// Converts two separate copies of the input in place, one per converter, and checks that the input
// size alone decides success, that the output size is fixed, and that a failure changes nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace changetocon;
  using fuzz::Require;
  const ConstByteSpan member(data, size);

  MemberBytes stitch(std::vector<std::uint8_t>(member.begin(), member.end()));
  const Status stitchStatus = ConvertStitchTable(stitch);
  // Comparing the two booleans tests both directions: a short member that converts fails here, and
  // so does a long enough one that is refused.
  Require(stitchStatus.ok() == (size >= kStitchMemberMinimum), "a stitch table fails exactly when it is short");
  if (stitchStatus.ok()) Require(stitch.size() == 576, ".stp is 576 bytes");
  else Require(fuzz::Same(stitch, member), "a failure leaves the member as stored");

  // Copied from the input again, since stitch may now hold 576 converted bytes.
  MemberBytes speed(std::vector<std::uint8_t>(member.begin(), member.end()));
  const Status speedStatus = ConvertSpeedTable(speed);
  Require(speedStatus.ok() == (size >= kSpeedMemberMinimum), "a speed table fails exactly when it is short");
  if (speedStatus.ok()) Require(speed.size() == 192, ".spd is 192 bytes");
  else Require(fuzz::Same(speed, member), "a failure leaves the member as stored");
  return 0;
}
