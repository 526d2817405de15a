// The one reader of decimal numbers: what it takes for a number, and what
// it refuses (a sign, a space, nothing, a number past 64 bits).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Changetocon/core/DecimalText.h"

namespace changetocon {
namespace {

struct DecimalCase {
  std::string_view text;
  std::optional<std::uint64_t> reads;
};

class ReadDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(ReadDecimalTest, ReadsOnlyDigitsThatFit64Bits) {
  const DecimalCase& c = GetParam();
  EXPECT_EQ(ReadDecimal(c.text), c.reads) << '"' << c.text << '"';
  // A file name's wide units read the same.
  const std::wstring wide(c.text.begin(), c.text.end());
  EXPECT_EQ(ReadDecimal(std::wstring_view(wide)), c.reads) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    DecimalText, ReadDecimalTest,
    ::testing::Values(DecimalCase{"0", 0}, DecimalCase{"7", 7}, DecimalCase{"1342177280", 1342177280},
                      DecimalCase{"007", 7},  // leading zeros are the caller's rule
                      DecimalCase{"18446744073709551615", UINT64_MAX},
                      DecimalCase{"000000000000000000000018446744073709551615", UINT64_MAX},
                      DecimalCase{"18446744073709551616", std::nullopt},    // one past 64 bits
                      DecimalCase{"99999999999999999999999", std::nullopt},  //
                      DecimalCase{"", std::nullopt}, DecimalCase{"-1", std::nullopt}, DecimalCase{"+1", std::nullopt},
                      DecimalCase{"-0", std::nullopt}, DecimalCase{" 1", std::nullopt}, DecimalCase{"1 ", std::nullopt},
                      DecimalCase{"12x4", std::nullopt}, DecimalCase{"0x10", std::nullopt},
                      DecimalCase{"1.5", std::nullopt}, DecimalCase{"1e3", std::nullopt},
                      DecimalCase{std::string_view("1\0" "2", 3), std::nullopt}));

TEST(ReadDecimalTest, WideUnitsThatNarrowToDigitsAreNoDigits) {
  // U+0131 and U+0130 narrow to '1' and '0' when cut to a byte.
  EXPECT_EQ(ReadDecimal(std::wstring_view(L"\u0131\u0130")), std::nullopt);
  EXPECT_EQ(ReadDecimal(std::wstring_view(L"\uff11")), std::nullopt);  // a fullwidth one
}

TEST(IsDecimalDigitsTest, AnyRunOfDigitsHoweverLong) {
  EXPECT_TRUE(IsDecimalDigits("0"));
  EXPECT_TRUE(IsDecimalDigits(std::string(400, '9')));
  EXPECT_FALSE(IsDecimalDigits(""));
  EXPECT_FALSE(IsDecimalDigits("9a"));
  EXPECT_FALSE(IsDecimalDigits("-9"));
}

}  // namespace
}  // namespace changetocon
