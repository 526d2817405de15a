// Where each control sits: the form's own places at the default size, and
// what grows or moves with a larger window.
#include <gtest/gtest.h>

#include "app/model/FormLayout.h"

namespace changetocon::form {
namespace {

// One row per control, with its expected rectangle as left, top, width and height. The second
// rectangle is for a client area of 507 x 320, where the rows differ from the default by 100
// across and 28 down.
struct LayoutCase {
  const char* name;
  FormPart part;
  FormRect atDefault;
  FormRect grown;  // at 507 x 320
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, KeepsTheFormAtDefaultAndGrowsWithTheWindow) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(PlaceOf(c.part), c.atDefault);
  // 300 x 100 is below the default in both directions, so the size must be clamped before any
  // offset is taken. An unclamped difference would be negative and pull controls over each other.
  EXPECT_EQ(PlaceOf(c.part, 300, 100), c.atDefault) << "never smaller than the form";
  EXPECT_EQ(PlaceOf(c.part, 507, 320), c.grown);
}

// Extra width goes to the path box, group, facts, output box and status line, while Browse and
// OutputChoose move right by the full 100. Convert and Cancel move by half, 151 to 201 and 232 to
// 282, which keeps the gap between them. Extra height goes to the facts label, 40 to 68, and
// everything below it moves down by the same 28.
INSTANTIATE_TEST_SUITE_P(
    Parts, Layout,
    ::testing::Values(LayoutCase{"pathLabel", FormPart::PathLabel, {16, 31, 84, 14}, {16, 31, 84, 14}},
                      LayoutCase{"pathBox", FormPart::PathBox, {16, 63, 289, 21}, {16, 63, 389, 21}},
                      LayoutCase{"browseButton", FormPart::Browse, {311, 61, 82, 25}, {411, 61, 82, 25}},
                      LayoutCase{"tablesGroup", FormPart::TablesGroup, {16, 99, 377, 71}, {16, 99, 477, 71}},
                      LayoutCase{"stitchBox", FormPart::StitchBox, {32, 123, 97, 17}, {32, 123, 97, 17}},
                      LayoutCase{"speedBox", FormPart::SpeedBox, {151, 123, 97, 17}, {151, 123, 97, 17}},
                      LayoutCase{"convertButton", FormPart::Convert, {151, 217, 75, 25}, {201, 245, 75, 25}},
                      LayoutCase{"factsLabel", FormPart::Facts, {16, 174, 377, 40}, {16, 174, 477, 68}},
                      LayoutCase{"progressBar", FormPart::Progress, {16, 221, 125, 17}, {16, 249, 125, 17}},
                      LayoutCase{"cancelButton", FormPart::Cancel, {232, 217, 75, 25}, {282, 245, 75, 25}},
                      LayoutCase{"outputToggle", FormPart::OutputToggle, {16, 252, 60, 17}, {16, 280, 60, 17}},
                      LayoutCase{"outputBox", FormPart::OutputBox, {80, 250, 225, 21}, {80, 278, 325, 21}},
                      LayoutCase{"outputChoose", FormPart::OutputChoose, {311, 248, 82, 25}, {411, 276, 82, 25}},
                      LayoutCase{"statusLabel", FormPart::StatusLine, {16, 277, 377, 14}, {16, 305, 477, 14}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The status line reaches lowest, to 277 + 14 = 291, so it is the first to fail if the default
// height shrinks.
TEST(LayoutTest, VisiblePartsStayInsideTheDefaultClientArea) {
  for (const FormPart part : {FormPart::PathLabel, FormPart::Convert, FormPart::PathBox, FormPart::Browse,
                              FormPart::TablesGroup, FormPart::Facts, FormPart::Progress,
                              FormPart::Cancel, FormPart::OutputToggle, FormPart::OutputBox,
                              FormPart::OutputChoose, FormPart::StatusLine}) {
    const FormRect rect = PlaceOf(part);
    EXPECT_LE(rect.left + rect.width, kClientWidth) << static_cast<int>(part);
    EXPECT_LE(rect.top + rect.height, kClientHeight) << static_cast<int>(part);
  }
}

// The new row never overlaps a control above it: the form's own keep their places.
TEST(LayoutTest, OutputRowSitsUnderTheCommandsAndOverTheStatusLine) {
  // With the default places, Convert and Cancel end at 217 + 25 = 242 and the status line starts
  // at 277. The tallest control of the row, OutputChoose, spans 248 to 273 and so fits between
  // them.
  const FormRect convert = PlaceOf(FormPart::Convert);
  const FormRect cancel = PlaceOf(FormPart::Cancel);
  const FormRect status = PlaceOf(FormPart::StatusLine);
  for (const FormPart part : {FormPart::OutputToggle, FormPart::OutputBox, FormPart::OutputChoose}) {
    const FormRect rect = PlaceOf(part);
    EXPECT_GE(rect.top, convert.top + convert.height) << static_cast<int>(part);
    EXPECT_GE(rect.top, cancel.top + cancel.height) << static_cast<int>(part);
    EXPECT_LE(rect.top + rect.height, status.top) << static_cast<int>(part);
  }
}

}  // namespace
}  // namespace changetocon::form
