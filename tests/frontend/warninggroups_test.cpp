// Folding warnings for reading: which warnings make one group, in what
// order the groups come, and how many of a group's rows a line names.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "frontend/WarningGroups.h"

namespace changetocon::frontend {
namespace {

Warning Yarn(std::uint32_t row, std::string member = "a.YAR", std::string file = "") {
  return Warning{.kind = WarningKind::YarnBlockOutside, .file = std::move(file), .member = std::move(member), .row = row};
}

Warning Skipped(std::uint32_t row, std::uint32_t list, bool listFull = false) {
  return Warning{.kind = WarningKind::YarnEntrySkipped, .member = "a.YAR", .row = row, .list = list, .listFull = listFull};
}

Warning Duplicate(std::string member) { return Warning{.kind = WarningKind::DuplicateMember, .member = std::move(member)}; }

// A group as the table spells it: its first warning's kind and member, its
// rows and the warnings it stands for.
struct Expected {
  WarningKind kind;
  std::string member;
  std::vector<std::uint32_t> rows;
  std::size_t warnings;
  bool operator==(const Expected&) const = default;
};

void PrintTo(const Expected& e, std::ostream* out) {
  *out << static_cast<int>(e.kind) << " " << e.member << " rows";
  for (const std::uint32_t row : e.rows) *out << " " << row;
  *out << " (" << e.warnings << " warnings)";
}

struct GroupCase {
  std::string name;
  std::vector<Warning> warnings;
  std::vector<Expected> groups;
};

class Groups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(Groups, AsAPersonReadsThem) {
  std::vector<Expected> got;
  for (const WarningGroup& group : GroupWarnings(GetParam().warnings))
    got.push_back({group.first.kind, group.first.member, group.rows, group.warnings});
  EXPECT_EQ(got, GetParam().groups);
}

constexpr WarningKind kYarn = WarningKind::YarnBlockOutside;
constexpr WarningKind kSkipped = WarningKind::YarnEntrySkipped;
constexpr WarningKind kDuplicate = WarningKind::DuplicateMember;

INSTANTIATE_TEST_SUITE_P(
    WarningGroups, Groups,
    ::testing::Values(
        GroupCase{"None", {}, {}},
        GroupCase{"OneKindOneMemberManyRows", {Yarn(3), Yarn(5), Yarn(9)}, {{kYarn, "a.YAR", {3, 5, 9}, 3}}},
        // The place within a row's block is no line's business.
        GroupCase{"DifferingOnlyInTheBlocksPlace",
                  {Warning{.kind = kYarn, .member = "a.YAR", .row = 1, .offset = 400},
                   Warning{.kind = kYarn, .member = "a.YAR", .row = 2, .count = 3, .offset = 9000, .declared = 7}},
                  {{kYarn, "a.YAR", {1, 2}, 2}}},
        GroupCase{"AnotherKindIsAnotherGroup",
                  {Yarn(3), Warning{.kind = WarningKind::YarnEntriesTruncated, .member = "a.YAR", .row = 4}},
                  {{kYarn, "a.YAR", {3}, 1}, {WarningKind::YarnEntriesTruncated, "a.YAR", {4}, 1}}},
        GroupCase{"AnotherMemberIsAnotherGroup", {Yarn(3), Yarn(4, "b.YAR")},
                  {{kYarn, "a.YAR", {3}, 1}, {kYarn, "b.YAR", {4}, 1}}},
        // The "ppp" converted after a package reports under its own name.
        GroupCase{"AnotherPackageIsAnotherGroup", {Yarn(3), Yarn(4, "a.YAR", "/knit/ppp")},
                  {{kYarn, "a.YAR", {3}, 1}, {kYarn, "a.YAR", {4}, 1}}},
        // A line words the list, so another list is another line.
        GroupCase{"TheKindsOwnFactsKeepGroupsApart",
                  {Skipped(1, 20), Skipped(2, 21), Skipped(3, 20), Skipped(4, 20, true)},
                  {{kSkipped, "a.YAR", {1, 3}, 2}, {kSkipped, "a.YAR", {2}, 1}, {kSkipped, "a.YAR", {4}, 1}}},
        GroupCase{"GroupsComeInTheOrderOfTheirFirstWarning",
                  {Yarn(7, "b.YAR"), Yarn(3), Duplicate("x.SET"), Yarn(8, "b.YAR"), Yarn(1)},
                  {{kYarn, "b.YAR", {7, 8}, 2}, {kYarn, "a.YAR", {3, 1}, 2}, {kDuplicate, "x.SET", {}, 1}}},
        GroupCase{"ARowTwiceIsNamedOnce", {Skipped(5, 20), Skipped(5, 20), Skipped(6, 20)},
                  {{kSkipped, "a.YAR", {5, 6}, 3}}},
        // Two members of one name are two members: nothing without a row folds.
        GroupCase{"WarningsWithoutARowStayApart", {Duplicate("x.SET"), Duplicate("x.SET")},
                  {{kDuplicate, "x.SET", {}, 1}, {kDuplicate, "x.SET", {}, 1}}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return info.param.name; });

struct RowsCase {
  std::size_t rows;
  std::size_t named;
  std::size_t more;
};

TEST(RowsToName, NamesEveryRowUpToOneMoreThanTheLimitThenCountsTheRest) {
  const RowsCase cases[] = {{1, 1, 0}, {2, 2, 0}, {kRowsNamed, kRowsNamed, 0}, {kRowsNamed + 1, kRowsNamed + 1, 0},
                            {kRowsNamed + 2, kRowsNamed, 2}, {399, kRowsNamed, 399 - kRowsNamed}};
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.rows);
    WarningGroup group{.first = Yarn(10)};
    group.rows.resize(c.rows);
    std::iota(group.rows.begin(), group.rows.end(), 10u);
    const NamedRows rows = RowsToName(group);
    ASSERT_EQ(rows.named.size(), c.named);
    EXPECT_EQ(rows.more, c.more);
    // The first rows, in their order.
    for (std::size_t i = 0; i < rows.named.size(); ++i) EXPECT_EQ(rows.named[i], 10 + i);
  }
}

}  // namespace
}  // namespace changetocon::frontend
