// The share of a batch that is done, as the progress bar shows it.
#include <gtest/gtest.h>

#include "app/form/ProgressMeter.h"

namespace changetocon::form {
namespace {

struct PercentCase {
  std::size_t index, count;
  std::uint64_t read, total;
  int percent;
};

class Percent : public ::testing::TestWithParam<PercentCase> {};

TEST_P(Percent, OfTheWholeBatch) {
  const PercentCase& c = GetParam();
  EXPECT_EQ(BatchPercent(c.index, c.count, c.read, c.total), c.percent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Percent,
    ::testing::Values(PercentCase{0, 1, 0, 100, 0}, PercentCase{0, 1, 50, 100, 50}, PercentCase{0, 1, 100, 100, 100},
                      PercentCase{0, 1, 7, 0, 0},          // size unknown
                      PercentCase{0, 1, 300, 100, 100},    // read past the size counts as all
                      PercentCase{2, 4, 50, 100, 62},      // the third of four, half read
                      PercentCase{19, 20, 1u << 30, 1u << 30, 100},
                      PercentCase{0, 0, 1, 1, 0},
                      PercentCase{0, 1, ~0ull, ~0ull, 100}),
    [](const ::testing::TestParamInfo<PercentCase>& info) {
      const PercentCase& c = info.param;
      return "package" + std::to_string(c.index) + "of" + std::to_string(c.count) + "_" + std::to_string(c.percent) +
             "percent_" + std::to_string(info.index);
    });

TEST(ProgressMeterTest, ReportsEachPercentOnce) {
  ProgressMeter meter(2);
  int updates = 0;
  for (std::size_t package = 0; package < 2; ++package) {
    meter.StartPackage(package);
    for (std::uint64_t read = 0; read <= 1000; ++read) updates += meter.Update(read, 1000).has_value() ? 1 : 0;
  }
  EXPECT_EQ(updates, 101);  // 0 to 100
  EXPECT_FALSE(meter.Update(1000, 1000));
}

}  // namespace
}  // namespace changetocon::form
