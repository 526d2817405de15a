/*
 * Checks how a package member is recognised by its name and how its bytes are held. A name leads
 * to a slot or to none, and the table of cases fixes which spellings count. The bytes can be a
 * view into a shared image or a buffer of their own, and the second test follows one object
 * through copying, writing and resizing to show when it changes from one to the other.
 */
#include <gtest/gtest.h>

#include "Changetocon/core/MemberSlots.h"

namespace changetocon {
namespace {

TEST(SlotForMemberName, RecognisesKindsByExactTailOrWholeName) {
  struct Case {
    const char* name;
    std::optional<Slot> slot;
  };
  // Case matters, and the ending must close the name. A folder in front does not hinder an
  // extension, as in x/abc.CNT, but the parameter tables must match whole, so sub/KNIT_DUMU_PARA.p
  // has no slot.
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
  // Each byte equals its offset, so the view of 8 bytes from 16 must read 16 to 23.
  for (std::size_t i = 0; i < 64; ++i) image->data()[i] = static_cast<std::uint8_t>(i);
  MemberBytes view = MemberBytes::View(image, image->span().subspan(16, 8));
  image.reset();  // the view keeps the image alive
  ASSERT_TRUE(view.is_view());
  EXPECT_EQ(view, (std::vector<std::uint8_t>{16, 17, 18, 19, 20, 21, 22, 23}));

  // The copy is taken before the write, so it keeps 16 while the view changes to 0xAA.
  MemberBytes copy = view;
  view[0] = 0xAA;  // in place, in the image
  EXPECT_FALSE(copy.is_view());
  EXPECT_EQ(copy[0], 16);
  EXPECT_EQ(view[0], 0xAA);

  view.resize(3);  // narrows the view
  EXPECT_TRUE(view.is_view());
  EXPECT_EQ(view, (std::vector<std::uint8_t>{0xAA, 17, 18}));
  view.resize(5);  // past the view: its own buffer, new bytes zero
  EXPECT_FALSE(view.is_view());
  EXPECT_EQ(view, (std::vector<std::uint8_t>{0xAA, 17, 18, 0, 0}));
}

}  // namespace
}  // namespace changetocon
