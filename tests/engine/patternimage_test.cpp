#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Changetocon/convert/Converters.h"
#include "Changetocon/pipeline/ConvertMembers.h"
#include "tests/support/LittleEndian.h"

namespace changetocon {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kMemberName = "knit.PAT";

// A ".PAT" member: W and H, then `rest` (the rest of the header row, the
// image rows and anything after them).
Bytes Member(std::uint16_t width, std::uint16_t height, const Bytes& rest = {}) {
  Bytes member(4 + rest.size());
  testing::Put16(member, 0, width);
  testing::Put16(member, 2, height);
  std::copy(rest.begin(), rest.end(), member.begin() + 4);
  return member;
}

// The member stored in its slot as the walk stores it; the driver then converts it.
MemberSlots WithPattern(Bytes member) {
  MemberSlots slots;
  StoreMember(slots, Slot::PatternImage, kMemberName, std::move(member));
  return slots;
}

Bytes Convert(const Bytes& member) {
  MemberSlots slots = WithPattern(member);
  Diagnostics diagnostics;
  const Status status = ConvertMembers(slots, ConvertOptions{}, diagnostics);
  EXPECT_TRUE(status.ok());
  EXPECT_TRUE(slots[Slot::PatternImage].converted);
  EXPECT_TRUE(slots[Slot::PatternImage].filled);
  EXPECT_EQ(slots[Slot::PatternImage].memberName, kMemberName);
  return slots[Slot::PatternImage].data.ToVector();
}

TEST(ConvertPatternImage, OddWidthDropsHalfAByte) {
  // W = 9: rows of 4 bytes; the header row is bytes 0-3, the image bytes 4-15.
  const Bytes member = Member(9, 3, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19,
                                     0x1A, 0x1B, 0xEE, 0xEE, 0xEE, 0xEE});
  const Bytes expected = {9, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B};
  EXPECT_EQ(Convert(member), expected);
}

TEST(ConvertPatternImage, NarrowImageRowsStartInsideTheHeader) {
  // W = 4: rows of 2 bytes, so the image is member bytes 2-5.
  const Bytes member = Member(4, 2, {0xA1, 0xA2, 0xEE});
  const Bytes expected = {4, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0xA1, 0xA2};
  EXPECT_EQ(Convert(member), expected);
}

TEST(ConvertPatternImage, WideImageKeepsSixteenBitSizes) {
  // W = 0x0202 (R = 257) and H = 2: the header holds both bytes of each.
  Bytes rest(257 * 3 - 4, 0);
  for (std::size_t i = 0; i < rest.size(); ++i) rest[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes member = Member(0x0202, 2, rest);
  const Bytes output = Convert(member);
  ASSERT_EQ(output.size(), 16u + 514u);
  EXPECT_EQ(output[0], 0x02);
  EXPECT_EQ(output[1], 0x02);
  EXPECT_EQ(output[2], 0x02);
  EXPECT_EQ(output[3], 0x00);
  EXPECT_EQ(Bytes(output.begin() + 16, output.end()), Bytes(member.begin() + 257, member.end()));
}

TEST(ConvertPatternImage, EmptyImagesGiveTheHeaderAlone) {
  struct Case {
    std::uint16_t width;
    std::uint16_t height;
    std::size_t extra;  // member bytes after W and H
  };
  // H = 0 still needs the header row of R bytes.
  const Case cases[] = {{0, 5, 0}, {1, 7, 0}, {10, 0, 1}, {0x1234, 0, 2330 - 4}, {0, 0, 0}};
  for (const Case& c : cases) {
    const Bytes member = Member(c.width, c.height, Bytes(c.extra, 0xEE));
    Bytes expected(16, 0);
    testing::Put16(expected, 0, c.width);
    testing::Put16(expected, 2, c.height);
    EXPECT_EQ(Convert(member), expected) << c.width << " x " << c.height;
  }
}

TEST(ConvertPatternImage, BytesAfterTheLastImageRowAreDropped) {
  // W = 8, H = 1: R = 4, image bytes 4-7; bytes 8 on are not part of it.
  const Bytes member = Member(8, 1, {1, 2, 3, 4, 0xEE, 0xEE, 0xEE});
  const Bytes expected = {8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  EXPECT_EQ(Convert(member), expected);
}

TEST(ConvertPatternImage, MemberShorterThanItsImageFails) {
  struct Case {
    Bytes member;
    std::string needed;
  };
  const Case cases[] = {
      {{}, "4"},
      {{8, 0, 1}, "4"},
      {Member(8, 2, Bytes(7, 0)), "12"},         // R = 4: needs 4 x 3
      {Member(2, 5, {}), "6"},                    // R = 1: needs 1 x 6
      {Member(0xFFFF, 0xFFFF, {}), "2147418112"}, // 32767 x 65536
  };
  for (const Case& c : cases) {
    MemberSlots slots = WithPattern(c.member);
    Diagnostics diagnostics;
    const Status status = ConvertMembers(slots, ConvertOptions{}, diagnostics);
    ASSERT_FALSE(status.ok()) << c.needed;
    EXPECT_EQ(status.problem().kind, ErrorKind::MemberTooShort);
    EXPECT_EQ(status.problem().member, kMemberName);
    EXPECT_EQ(status.problem().needed, std::stoull(c.needed));
    EXPECT_EQ(status.problem().has, c.member.size());
    const MemberSlot& slot = slots[Slot::PatternImage];
    EXPECT_EQ(slot.data, c.member);
    EXPECT_TRUE(slot.filled);
    EXPECT_FALSE(slot.converted);
  }
}

TEST(ConvertPatternImage, ConvertsInPlaceInTheInflatedImage) {
  // Rows of 16 bytes or more move the image towards the header: a member
  // lent to its slot as a view into the image stays there, narrowed.
  Bytes rest(20 * 4 - 4);
  for (std::size_t i = 0; i < rest.size(); ++i) rest[i] = static_cast<std::uint8_t>(i);
  const Bytes source = Member(40, 3, rest);
  auto image = std::make_shared<LargeBuffer>(source.size() + 16);
  std::copy(source.begin(), source.end(), image->data() + 8);
  MemberBytes member = MemberBytes::View(image, image->span().subspan(8, source.size()));
  ASSERT_TRUE(ConvertPatternImage(member).ok());
  EXPECT_TRUE(member.is_view());
  EXPECT_EQ(member.data(), image->data() + 8);
  Bytes expected = {40, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  expected.insert(expected.end(), source.begin() + 20, source.end());
  EXPECT_EQ(member, expected);
}

TEST(ConvertPatternImage, MemberOfExactlyItsImageConverts) {
  // W = 8, H = 2: R = 4, so 4 x 3 = 12 bytes, the image at bytes 4-11.
  const Bytes member = Member(8, 2, {0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8});
  ASSERT_EQ(member.size(), 12u);
  const Bytes expected = {8, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8};
  EXPECT_EQ(Convert(member), expected);
}

}  // namespace
}  // namespace changetocon
