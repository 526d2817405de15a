/*
 * Checks how member names choose a slot, how MemberBytes changes between a view into a shared
 * image and a buffer of its own, and how slots are filled and converted. StoreMember puts a name
 * and bytes into a slot and leaves it filled but not converted; ConvertMembers then works on it
 * and sets the converted flag. That flag links the calls: a later pass passes over a slot that has
 * it, a new store clears it, and a failed conversion leaves it clear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Changetocon/core/MemberSlots.h"
#include "Changetocon/pipeline/ConvertMembers.h"

namespace changetocon {
namespace {

TEST(SlotForMemberName, RecognisesKindsByExactTailOrWholeName) {
  struct Case {
    const char* name;
    std::optional<Slot> slot;
  };
  // Endings such as .CNT are compared exactly at the end of the name, so x/abc.CNT matches while
  // abc.cnt and abc.CNTX do not. The two KNIT names must match as a whole, so a folder in front
  // rules them out. In a.b/c the dot belongs to the folder.
  const Case cases[] = {
      {"abc.CNT", Slot::RowTable},
      {"x/abc.CNT", Slot::RowTable},
      {"abc.cnt", std::nullopt},
      {"abc.Cnt", std::nullopt},
      {"abc", std::nullopt},
      {"abc.CNT.bak", std::nullopt},
      {"abc.CNTX", std::nullopt},
      {"notes.ppp", Slot::Ppp},
      {"a.PAT", Slot::PatternImage},
      {"a.YAR", Slot::YarnCarriers},
      {"a.PRM", Slot::RowParameters},
      {"a.SET", Slot::Settings},
      {"a.CTL", Slot::ControlTable},
      {"KNIT_DUMU_PARA.p", Slot::StitchTable},
      {"KNIT_SPEED_PARA.p", Slot::SpeedTable},
      {"sub/KNIT_DUMU_PARA.p", std::nullopt},
      {"a.b/c", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SlotForMemberName(c.name), c.slot) << c.name;
}

}  // namespace
}  // namespace changetocon

namespace changetocon {
namespace {

TEST(MemberBytes, ViewsWorkInTheImageAndCopiesOwnTheirBytes) {
  auto image = std::make_shared<LargeBuffer>(64);
  // Byte i holds i, so a value read through the view tells its place in the image: the view covers
  // 16 to 23.
  for (std::size_t i = 0; i < 64; ++i) image->data()[i] = static_cast<std::uint8_t>(i);
  MemberBytes view = MemberBytes::View(image, image->span().subspan(16, 8));
  image.reset();  // the view keeps the image alive
  ASSERT_TRUE(view.is_view());
  EXPECT_EQ(view, (std::vector<std::uint8_t>{16, 17, 18, 19, 20, 21, 22, 23}));

  // The copy takes its own eight bytes before the write through the view, so copy[0] stays 16
  // while view[0] becomes 0xAA.
  MemberBytes copy = view;
  view[0] = 0xAA;  // in place, in the image
  EXPECT_FALSE(copy.is_view());
  EXPECT_EQ(copy[0], 16);
  EXPECT_EQ(view[0], 0xAA);

  view.resize(3);  // narrows the view
  EXPECT_TRUE(view.is_view());
  EXPECT_EQ(view, (std::vector<std::uint8_t>{0xAA, 17, 18}));
  // Bytes 19 and 20 still lie in the image behind the narrowed view, yet the two new bytes are 0:
  // growing moves to a new buffer and does not widen the view again.
  view.resize(5);  // past the view: its own buffer, new bytes zero
  EXPECT_FALSE(view.is_view());
  EXPECT_EQ(view, (std::vector<std::uint8_t>{0xAA, 17, 18, 0, 0}));
}

}  // namespace
}  // namespace changetocon

namespace changetocon {
namespace {

TEST(StoreMember, FillsTheSlotNotYetConvertedInPlaceOfWhatItHeld) {
  MemberSlots slots;
  StoreMember(slots, Slot::RowTable, "a.CNT", std::vector<std::uint8_t>(256, 0x11));
  Diagnostics diagnostics;
  ASSERT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());
  ASSERT_TRUE(slots[Slot::RowTable].converted);

  // Three bytes are too few for a row table, but storing accepts them, as the length is tested on
  // conversion. The flag has to be cleared here, or ConvertMembers would pass over the new bytes
  // as already done.
  StoreMember(slots, Slot::RowTable, "b.CNT", std::vector<std::uint8_t>(3, 0x22));
  const MemberSlot& slot = slots[Slot::RowTable];
  EXPECT_TRUE(slot.filled);
  EXPECT_FALSE(slot.converted);
  EXPECT_EQ(slot.memberName, "b.CNT");
  EXPECT_EQ(slot.data, (std::vector<std::uint8_t>{0x22, 0x22, 0x22}));
}

TEST(ConvertMembers, ConvertsASlotOnceAcrossPasses) {
  MemberSlots slots;
  std::vector<std::uint8_t> table(2 * 128, 0);
  table[43] = 0x5A;         // to header byte 15
  table[128 + 98] = 0x42;   // to byte 92 of row 1
  StoreMember(slots, Slot::RowTable, "a.CNT", table);
  Diagnostics diagnostics;
  ASSERT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());
  // A vector of its own, so it keeps the first result even if the second pass were to change the
  // slot.
  const std::vector<std::uint8_t> once = slots[Slot::RowTable].data.ToVector();
  EXPECT_EQ(once[15], 0x5A);
  EXPECT_EQ(once[128 + 92], 0x42);
  // Converted again, the table would lose both: it would take its own
  // bytes 43 and 98 as their sources.
  ASSERT_TRUE(ConvertMembers(slots, ConvertOptions{}, diagnostics).ok());
  EXPECT_EQ(slots[Slot::RowTable].data, once);
}

// The problem carries the name as it was stored, folder included. The slot keeps its three bytes
// and stays unconverted, so a failure is not mistaken for a finished member.
TEST(ConvertMembers, FailureNamesTheMemberAndLeavesItsSlotAsStored) {
  MemberSlots slots;
  StoreMember(slots, Slot::PatternImage, "dir/a.PAT", std::vector<std::uint8_t>{8, 0, 1});
  Diagnostics diagnostics;
  const Status status = ConvertMembers(slots, ConvertOptions{}, diagnostics);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.problem().kind, ErrorKind::MemberTooShort);
  EXPECT_EQ(status.problem().member, "dir/a.PAT");
  EXPECT_EQ(slots[Slot::PatternImage].data, (std::vector<std::uint8_t>{8, 0, 1}));
  EXPECT_TRUE(slots[Slot::PatternImage].filled);
  EXPECT_FALSE(slots[Slot::PatternImage].converted);
}

}  // namespace
}  // namespace changetocon
