// A batch's list as it fills in: each row's place, fixed when it arrives,
// builds the order the window shows (failures, warnings, the rest, each in
// the batch's order), with the filter and without; a row's whole text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/form/BatchList.h"
#include "app/form/Messages.h"
#include "tests/support/GccRestrictBug.h"

namespace changetocon::form {
namespace {

namespace fs = std::filesystem;

BatchListRow Row(const std::string& name, RowKind kind) {
  return {.row = {.package = name}, .kind = kind};
}

// What a view ends with that inserts each row, in arrival order, at its place.
std::vector<std::string> InsertedAtPlaces(const BatchList& list, bool failuresOnly) {
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < list.Size(); ++i) {
    if (!list.Shown(i, failuresOnly)) continue;
    shown.insert(shown.begin() + static_cast<std::ptrdiff_t>(list.PlaceOf(i, failuresOnly)), list.Rows()[i].row.package);
  }
  return shown;
}

std::vector<std::string> Ordered(const BatchList& list, bool failuresOnly) {
  std::vector<std::string> shown;
  for (const std::size_t i : list.ShownOrder(failuresOnly)) shown.push_back(list.Rows()[i].row.package);
  return shown;
}

struct OrderCase {
  const char* name;
  std::vector<RowKind> arrivals;  // the kinds in the batch's order, named a, b, c…
  std::vector<std::string> shown;
  std::vector<std::string> failuresOnly;
};

class BatchListOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(BatchListOrder, RowsInsertedAtTheirPlacesEndInTheShownOrder) {
  BatchList list;
  std::string name = "a";
  for (const RowKind kind : GetParam().arrivals) {
    list.Add(Row(name, kind));
    ++name[0];
  }
  EXPECT_EQ(Ordered(list, false), GetParam().shown);
  EXPECT_EQ(InsertedAtPlaces(list, false), GetParam().shown);
  EXPECT_EQ(Ordered(list, true), GetParam().failuresOnly);
  EXPECT_EQ(InsertedAtPlaces(list, true), GetParam().failuresOnly);
}

using K = RowKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, BatchListOrder,
    ::testing::Values(
        OrderCase{"allDone", {K::Done, K::Done, K::Done}, {"a", "b", "c"}, {}},
        // The one failure of a long batch comes last; it is shown first.
        OrderCase{"lastFails", {K::Done, K::Done, K::Warned, K::Failed}, {"d", "c", "a", "b"}, {"d"}},
        OrderCase{"mixed",
                  {K::Warned, K::Failed, K::Done, K::Failed, K::Warned, K::Cancelled, K::NotStarted, K::NotStarted},
                  {"b", "d", "a", "e", "c", "f", "g", "h"},
                  {"b", "d"}},
        OrderCase{"failuresOnly", {K::Failed, K::Failed}, {"a", "b"}, {"a", "b"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(BatchList, CountsEachKind) {
  BatchList list;
  list.Add(Row("a", RowKind::Failed));
  list.Add(Row("b", RowKind::Warned));
  list.Add(Row("c", RowKind::Warned));
  EXPECT_EQ(list.CountOf(RowKind::Failed), 1u);
  EXPECT_EQ(list.CountOf(RowKind::Warned), 2u);
  EXPECT_EQ(list.CountOf(RowKind::Done), 0u);
  EXPECT_EQ(BatchListLine(list, 10), "已处理 3/10 个包：失败 1 个，有警告 2 个");
  EXPECT_EQ(BatchListLine(list, 10, Language::English), "3/10 packages ended: 1 failed, 2 with warnings");
  BatchList clean;
  clean.Add(Row("a", RowKind::Done));
  EXPECT_EQ(BatchListLine(clean, 2), "已处理 1/2 个包，无失败");
}

// Folded, the line's tooltip names each failure so far with its reason, up to a limit.
TEST(BatchList, TheFailuresTipNamesEachFailureAndCountsTheRest) {
  BatchList list;
  EXPECT_EQ(BatchFailuresTip(list), "");
  GCC12_BOGUS_RESTRICT_BEGIN
  for (std::size_t i = 0; i < kFailuresInTip + 3; ++i) {
    list.Add({.row = {.package = "p" + std::to_string(i) + ".001", .result = "失败", .detail = "已损坏"},
              .kind = RowKind::Failed});
    list.Add(Row("ok.001", RowKind::Done));
  }
  GCC12_BOGUS_RESTRICT_END
  const std::string tip = BatchFailuresTip(list);
  EXPECT_EQ(tip.rfind("p0.001：已损坏\np1.001：已损坏\n", 0), 0u) << tip;
  EXPECT_EQ(tip.find("ok.001"), std::string::npos);
  EXPECT_EQ(std::count(tip.begin(), tip.end(), '\n'), static_cast<std::ptrdiff_t>(kFailuresInTip));
  EXPECT_EQ(tip.substr(tip.rfind('\n') + 1), "另有 3 个失败");
}

// The row's column cuts its reason to one line; its whole text holds every
// problem and, for warnings, each group on its own line and the files written.
TEST(BatchList, ARowsWholeTextHoldsTheReasonAndEveryWarning) {
  Report failed;
  failed.code = ResultCode::Failed;
  failed.errors.push_back(Problem{.kind = ErrorKind::NotGzip, .file = "/knit/bad.001"});
  const BatchListRow bad = MakeBatchListRow({.package = "/knit/bad.001", .report = failed});
  EXPECT_EQ(bad.kind, RowKind::Failed);
  EXPECT_EQ(bad.details, "bad.001：失败\n" + DecidingProblemText(failed));

  Report warned;
  warned.written = {"/knit/w.con", "/knit/w.dat"};
  warned.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .member = "x.SET"});
  warned.warnings.push_back(Warning{.kind = WarningKind::DuplicateMember, .member = "y.SET"});
  const BatchListRow row = MakeBatchListRow({.package = "/knit/w.001", .report = warned});
  EXPECT_EQ(row.kind, RowKind::Warned);
  EXPECT_EQ(row.row.result, "有警告");
  EXPECT_NE(row.details.find("x.SET"), std::string::npos) << row.details;
  EXPECT_NE(row.details.find("y.SET"), std::string::npos) << row.details;
  EXPECT_NE(row.details.find("w.con、w.dat"), std::string::npos) << row.details;
  EXPECT_GE(std::count(row.details.begin(), row.details.end(), '\n'), 4) << "a line each: " << row.details;

  const BatchListRow unstarted = MakeBatchListRow({.package = "/knit/n.001"});
  EXPECT_EQ(unstarted.kind, RowKind::NotStarted);
  EXPECT_EQ(unstarted.details, "n.001：未开始\n已取消，未转换");
}

}  // namespace
}  // namespace changetocon::form
