// Where each control sits: the form's own places at the default size, and
// what grows or moves with a larger window.
#include <gtest/gtest.h>

#include "app/form/FormLayout.h"

namespace changetocon::form {
namespace {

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
  EXPECT_EQ(PlaceOf(c.part, 300, 100), c.atDefault) << "never smaller than the form";
  EXPECT_EQ(PlaceOf(c.part, 507, 320), c.grown);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Layout,
    ::testing::Values(LayoutCase{"pathLabel", FormPart::PathLabel, {16, 31, 84, 14}, {16, 31, 84, 14}},
                      LayoutCase{"pathBox", FormPart::PathBox, {16, 63, 289, 21}, {16, 63, 389, 21}},
                      LayoutCase{"browseButton", FormPart::Browse, {311, 61, 82, 25}, {411, 61, 82, 25}},
                      LayoutCase{"tablesGroup", FormPart::TablesGroup, {16, 99, 377, 71}, {16, 99, 477, 71}},
                      LayoutCase{"stitchBox", FormPart::StitchBox, {32, 123, 97, 17}, {32, 123, 97, 17}},
                      LayoutCase{"speedBox", FormPart::SpeedBox, {151, 123, 97, 17}, {151, 123, 97, 17}},
                      LayoutCase{"convertButton", FormPart::Convert, {151, 217, 75, 25}, {201, 245, 75, 25}},
                      LayoutCase{"factsLabel", FormPart::Facts, {16, 174, 377, 27}, {16, 174, 477, 55}},
                      LayoutCase{"planLine", FormPart::PlanLine, {16, 201, 377, 14}, {16, 229, 477, 14}},
                      LayoutCase{"workPaneFolded", FormPart::WorkPane, {16, 174, 377, 0}, {16, 174, 477, 0}},
                      LayoutCase{"progressBar", FormPart::Progress, {16, 221, 125, 17}, {16, 249, 125, 17}},
                      LayoutCase{"cancelButton", FormPart::Cancel, {232, 217, 75, 25}, {282, 245, 75, 25}},
                      LayoutCase{"outputToggle", FormPart::OutputToggle, {16, 252, 60, 17}, {16, 280, 60, 17}},
                      LayoutCase{"outputBox", FormPart::OutputBox, {80, 250, 225, 21}, {80, 278, 325, 21}},
                      LayoutCase{"outputChoose", FormPart::OutputChoose, {311, 248, 82, 25}, {411, 276, 82, 25}},
                      LayoutCase{"statusLabel", FormPart::StatusLine, {16, 277, 377, 14}, {16, 305, 477, 14}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// The one place that states the form's own size and its controls' places
// (the table above): the windows' tests read them from the layout.
TEST(LayoutTest, TheFormsOwnClientSize) {
  EXPECT_EQ(kClientWidth, 407);
  EXPECT_EQ(kClientHeight, 292);
}

TEST(LayoutTest, VisiblePartsStayInsideTheDefaultClientArea) {
  for (const FormPart part : {FormPart::PathLabel, FormPart::Convert, FormPart::PathBox, FormPart::Browse,
                              FormPart::TablesGroup, FormPart::Facts, FormPart::PlanLine, FormPart::Progress,
                              FormPart::Cancel, FormPart::OutputToggle, FormPart::OutputBox,
                              FormPart::OutputChoose, FormPart::StatusLine}) {
    const FormRect rect = PlaceOf(part);
    EXPECT_LE(rect.left + rect.width, kClientWidth) << static_cast<int>(part);
    EXPECT_LE(rect.top + rect.height, kClientHeight) << static_cast<int>(part);
  }
}

// The new row never overlaps a control above it: the form's own keep their places.
TEST(LayoutTest, OutputRowSitsUnderTheCommandsAndOverTheStatusLine) {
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

// The parts a window shows side by side (the two check boxes sit inside the group).
constexpr FormPart kSideBySide[] = {FormPart::PathLabel,    FormPart::PathBox,     FormPart::Browse,
                                    FormPart::TablesGroup,  FormPart::Facts,       FormPart::PlanLine,
                                    FormPart::WorkPane,     FormPart::Progress,    FormPart::Convert,
                                    FormPart::Cancel,       FormPart::OutputToggle, FormPart::OutputBox,
                                    FormPart::OutputChoose, FormPart::StatusLine};

bool Overlap(const FormRect& a, const FormRect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

struct ClientSize {
  int width;
  int height;
};

// The form's own size, a little larger (folded), just under and at the
// unfolding, a laptop's maximized window and a large screen's.
constexpr ClientSize kSizes[] = {{kClientWidth, kClientHeight},
                                 {507, 320},
                                 {kClientWidth, kClientHeight + kWorkPaneUnfoldsAt - 1},
                                 {kClientWidth, kClientHeight + kWorkPaneUnfoldsAt},
                                 {1366, 705},
                                 {1920, 1017}};

TEST(LayoutTest, AtEverySizeThePartsStayInsideAndNeverOverlap) {
  for (const ClientSize size : kSizes) {
    for (const FormPart part : kSideBySide) {
      const FormRect rect = PlaceOf(part, size.width, size.height);
      EXPECT_GE(rect.left, 0);
      EXPECT_GE(rect.top, 0);
      EXPECT_LE(rect.left + rect.width, size.width) << static_cast<int>(part) << " at " << size.width;
      EXPECT_LE(rect.top + rect.height, size.height) << static_cast<int>(part) << " at " << size.height;
      for (const FormPart other : kSideBySide) {
        if (other == part) continue;
        EXPECT_FALSE(Overlap(rect, PlaceOf(other, size.width, size.height)))
            << static_cast<int>(part) << " over " << static_cast<int>(other) << " at " << size.width << "x"
            << size.height;
      }
    }
  }
}

// Top to bottom: the group, the facts, the plan line, the pane, the buttons.
TEST(LayoutTest, ThePlanSitsBetweenTheFactsAndTheButtonsAtEverySize) {
  for (const ClientSize size : kSizes) {
    const auto at = [&](FormPart part) { return PlaceOf(part, size.width, size.height); };
    EXPECT_LE(at(FormPart::TablesGroup).top + at(FormPart::TablesGroup).height, at(FormPart::Facts).top);
    EXPECT_LE(at(FormPart::Facts).top + at(FormPart::Facts).height, at(FormPart::PlanLine).top);
    EXPECT_LE(at(FormPart::PlanLine).top + at(FormPart::PlanLine).height, at(FormPart::Convert).top);
    if (WorkPaneShown(size.width, size.height)) {
      EXPECT_LE(at(FormPart::PlanLine).top + at(FormPart::PlanLine).height, at(FormPart::WorkPane).top);
      EXPECT_LE(at(FormPart::WorkPane).top + at(FormPart::WorkPane).height, at(FormPart::Convert).top);
    }
  }
}

// Folded, the pane has no place; unfolded it takes what the window has
// beyond the form, less only the facts' third line and the plan line.
TEST(LayoutTest, WorkPaneUnfoldsWithTheHeightAndTakesIt) {
  EXPECT_FALSE(WorkPaneShown(kClientWidth, kClientHeight));
  EXPECT_EQ(PlaceOf(FormPart::WorkPane).height, 0);
  EXPECT_FALSE(WorkPaneShown(kClientWidth, kClientHeight + kWorkPaneUnfoldsAt - 1));
  ASSERT_TRUE(WorkPaneShown(kClientWidth, kClientHeight + kWorkPaneUnfoldsAt));
  for (const ClientSize size : {kSizes[3], kSizes[4], kSizes[5]}) {
    const FormRect pane = PlaceOf(FormPart::WorkPane, size.width, size.height);
    const FormRect convert = PlaceOf(FormPart::Convert, size.width, size.height);
    const FormRect group = PlaceOf(FormPart::TablesGroup, size.width, size.height);
    EXPECT_EQ(pane.width, group.width) << "as wide as the form's group";
    // What lies between the group and the buttons is the facts, the plan line and the pane.
    const int between = convert.top - (group.top + group.height);
    EXPECT_GE(pane.height, between - 80) << size.width << "x" << size.height;
    EXPECT_GE(pane.height, 60);
  }
}

// Showing a batch, the pane holds the list, the filter under it and the
// chosen row's whole text at the bottom, over the buttons and clear of
// every other part; the list keeps its header and a row or two even at
// the least height that unfolds it.
TEST(LayoutTest, ABatchsListHasItsFilterAndDetailsUnderItAtEverySize) {
  for (const ClientSize size : kSizes) {
    const auto at = [&](FormPart part) { return PlaceOf(part, size.width, size.height, true); };
    if (!WorkPaneShown(size.width, size.height)) {
      EXPECT_EQ(at(FormPart::PaneDetails).height, 0);
      EXPECT_EQ(at(FormPart::PaneFilter).height, 0);
      continue;
    }
    const FormRect list = at(FormPart::WorkPane);
    const FormRect filter = at(FormPart::PaneFilter);
    const FormRect details = at(FormPart::PaneDetails);
    EXPECT_GE(list.height, 30) << size.height;
    EXPECT_LE(list.top + list.height, filter.top);
    EXPECT_LE(filter.top + filter.height, details.top);
    EXPECT_LE(details.top + details.height, at(FormPart::Convert).top);
    EXPECT_GE(details.height, 28) << "two lines at the least";
    EXPECT_EQ(details.width, list.width);
    for (const FormPart part : {FormPart::PaneFilter, FormPart::PaneDetails}) {
      for (const FormPart other : kSideBySide) {
        EXPECT_FALSE(Overlap(at(part), at(other))) << static_cast<int>(part) << " over " << static_cast<int>(other)
                                                   << " at " << size.width << "x" << size.height;
      }
    }
  }
}

}  // namespace
}  // namespace changetocon::form
