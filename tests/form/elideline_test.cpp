// A line too wide for its control keeps its names whole: a path gives up
// folders from its middle, then its first part, and only then is the line
// cut at its end, outside the names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/form/ElideLine.h"

namespace changetocon::form {
namespace {

// A control that fits `width` characters (code points), as a fixed-width font would.
FitsControl Width(std::size_t width) {
  return [width](std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters <= width;
  };
}

struct ElideCase {
  const char* what;
  std::string line;
  std::vector<std::string> names;
  std::size_t width;
  std::string shown;
};

class ElideLineCases : public ::testing::TestWithParam<ElideCase> {};

TEST_P(ElideLineCases, KeepsNamesWhole) {
  const ElideCase& c = GetParam();
  EXPECT_EQ(ElideLine(c.line, c.names, Width(c.width)), c.shown) << c.what;
}

const std::string kDone = "转换完成：已写出 9 个文件到 D:\\花型\\周一\\早班\\机台3";
const std::vector<std::string> kDoneNames = {"D:\\花型\\周一\\早班\\机台3"};

INSTANTIATE_TEST_SUITE_P(
    Lines, ElideLineCases,
    ::testing::Values(
        ElideCase{"fits", kDone, kDoneNames, 100, kDone},
        ElideCase{"one folder from the middle", kDone, kDoneNames, 30,
                  "转换完成：已写出 9 个文件到 D:\\花型\\…\\早班\\机台3"},
        ElideCase{"every middle folder", kDone, kDoneNames, 24, "转换完成：已写出 9 个文件到 D:\\…\\机台3"},
        ElideCase{"then the first part", kDone, kDoneNames, 21, "转换完成：已写出 9 个文件到 …\\机台3"},
        ElideCase{"then the text, before the name", kDone, kDoneNames, 13, "转换完成：已写出 9 个…"},
        ElideCase{"a slash path keeps its root", "wrote /home/tech/patterns/week/A101.001",
                  {"/home/tech/patterns/week/A101.001"}, 27, "wrote /home/…/week/A101.001"},
        ElideCase{"the file's own folder stays longest", "wrote /home/tech/patterns/week/A101.001",
                  {"/home/tech/patterns/week/A101.001"}, 26, "wrote /…/week/A101.001"},
        ElideCase{"a file name is never cut", "正在转换 3/20：A101-front-panel-long.001……",
                  {"A101-front-panel-long.001"}, 30, "正在转换 3/20：…"},
        ElideCase{"names not in the line are ignored", "Cancelling…", {"/x/y.001"}, 20, "Cancelling…"},
        ElideCase{"the text after a name goes first", "Converting A101.001 (a long note here)",
                  {"A101.001"}, 24, "Converting A101.001 (a …"},
        ElideCase{"narrower than any name: cut anyway", "Converting A101-front-panel.001",
                  {"A101-front-panel.001"}, 8, "Convert…"}));

TEST(ElideLine, CutsOnlyBetweenCharacters) {
  // Every width from nothing to the whole line gives valid UTF-8 that fits.
  const std::string line = "转换失败：无法打开文件 D:\\花型\\周一\\A101.001";
  for (std::size_t width = 1; width <= 40; ++width) {
    const std::string shown = ElideLine(line, {{"D:\\花型\\周一\\A101.001"}}, Width(width));
    EXPECT_TRUE(Width(std::max<std::size_t>(width, 1))(shown)) << width << ": " << shown;
    for (std::size_t i = 0; i < shown.size();) {
      const auto lead = static_cast<unsigned char>(shown[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      ASSERT_LE(i + length, shown.size()) << width << ": " << shown;
      i += length;
    }
  }
}

}  // namespace
}  // namespace changetocon::form
