#include <gtest/gtest.h>

#include "Changetocon/pipeline/MemberSlots.h"

namespace changetocon {
namespace {

TEST(SlotForMemberName, RecognisesKindsByExactTailOrWholeName) {
  struct Case {
    const char* name;
    std::optional<Slot> slot;
  };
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
