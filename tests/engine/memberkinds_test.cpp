// The table of member kinds: each kind told apart by its recognition, its
// slot, its output and its identifier, and the kind a listing carries for
// each member.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/api/KindNames.h"
#include "Changetocon/core/MemberSlots.h"
#include "tests/support/PackageBuilder.h"

namespace changetocon {
namespace {

using testing::Bytes;

// A name of the kind: the whole name, or a name ending in the tail.
std::string NameOf(const MemberKindRow& row) {
  return row.recognition == Recognition::WholeName ? std::string(row.key) : "knit" + std::string(row.key);
}

TEST(MemberKinds, EachKindHasItsOwnRecognitionSlotOutputAndIdentifier) {
  const std::vector<MemberKind> kinds = AllMemberKinds();
  ASSERT_EQ(kinds.size(), kMemberKindCount);
  std::set<std::string_view> keys, outputs, identifiers;
  std::set<std::size_t> slots;
  for (const MemberKind kind : kinds) {
    const MemberKindRow& row = KindRow(kind);
    EXPECT_EQ(row.kind, kind);
    EXPECT_TRUE(keys.insert(row.key).second) << row.key;
    EXPECT_TRUE(outputs.insert(row.outputExtension).second) << row.outputExtension;
    EXPECT_TRUE(identifiers.insert(KindName(kind)).second) << KindName(kind);
    EXPECT_TRUE(slots.insert(static_cast<std::size_t>(kind)).second);
    EXPECT_LT(static_cast<std::size_t>(kind), kSlotCount);
    EXPECT_EQ(SlotForMemberName(NameOf(row)), kind) << NameOf(row);
  }
}

// The writer's order, which a machine's tools may rely on.
TEST(MemberKinds, OutputOrderPutsTheSettingsBeforeTheRowParameters) {
  std::vector<std::string_view> order;
  for (const Slot slot : kOutputOrder) order.push_back(OutputExtension(slot));
  EXPECT_EQ(order, (std::vector<std::string_view>{".con", ".dat", ".yar", ".set", ".prm", ".dst", ".ppp", ".stp",
                                                  ".spd"}));
}

TEST(MemberKinds, OnlyTheMembersThatPatchOrReadTheRowsNeedTheRowTable) {
  std::set<MemberKind> needing;
  for (const MemberKind kind : AllMemberKinds())
    if (KindRow(kind).needsRowTable) needing.insert(kind);
  EXPECT_EQ(needing, (std::set<MemberKind>{MemberKind::YarnCarriers, MemberKind::RowParameters,
                                           MemberKind::ControlTable}));
}

// Each listed member carries its kind with its output, and neither when its
// name is no kind's: names compare byte for byte, case and folder included
// for the two tables known by their whole name.
TEST(ListPackage, EachMemberCarriesTheKindItsNameStandsFor) {
  const struct {
    const char* name;
    std::optional<MemberKind> kind;
  } cases[] = {
      {"a.CNT", MemberKind::RowTable},
      {"a.PAT", MemberKind::PatternImage},
      {"a.YAR", MemberKind::YarnCarriers},
      {"a.PRM", MemberKind::RowParameters},
      {"a.SET", MemberKind::Settings},
      {"a.CTL", MemberKind::ControlTable},
      {"a.ppp", MemberKind::Ppp},
      {"KNIT_DUMU_PARA.p", MemberKind::StitchTable},
      {"KNIT_SPEED_PARA.p", MemberKind::SpeedTable},
      {"b.cnt", std::nullopt},
      {"b.Cnt", std::nullopt},
      {"b.PPP", std::nullopt},
      {"b.CNT.bak", std::nullopt},
      {"CNT", std::nullopt},
      {"knit_dumu_para.p", std::nullopt},
      {"KNIT_SPEED_PARA.P", std::nullopt},
      {"dir/KNIT_DUMU_PARA.p", std::nullopt},
      {"readme.txt", std::nullopt},
  };
  std::vector<testing::Member> members;
  for (const auto& c : cases) members.push_back({c.name, Bytes(256, 0)});
  const Bytes package = testing::BuildPackage(members);
  const Report listing = ListPackage(PackageInMemory{.bytes = package, .name = "abc.001"});
  ASSERT_EQ(listing.packages.size(), 1u);
  const std::vector<MemberListing>& listed = listing.packages.front().members;
  ASSERT_EQ(listed.size(), std::size(cases));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].name, cases[i].name);
    EXPECT_EQ(listed[i].kind, cases[i].kind) << cases[i].name;
    const std::optional<std::string> output =
        cases[i].kind ? std::optional<std::string>(OutputExtension(*cases[i].kind)) : std::nullopt;
    EXPECT_EQ(listed[i].outputExtension, output) << cases[i].name;
  }
}

}  // namespace
}  // namespace changetocon
