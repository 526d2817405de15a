#include "FormLayout.h"

#include <algorithm>

namespace changetocon::form {
namespace {

// How a part follows the window's growth: by moving with the right or the
// bottom edge, or by growing with it.
struct Anchor {
  bool moveRight = false;
  bool keepCentred = false;  // moves by half the growth: stays where it sits across the form
  bool growWide = false;
  bool moveDown = false;
  bool growTall = false;
};

struct PartPlace {
  FormRect rect;
  Anchor anchor;
};

constexpr int kGroupLeft = 16;
constexpr int kLineHeight = 14;
constexpr int kFoldedFactsHeight = 27;  // two lines
constexpr int kFactsHeight = 40;        // three lines
constexpr int kPaneGap = 3;
constexpr int kGroupTop = 99;
constexpr int kFilterHeight = 17;
constexpr int kFilterWidth = 200;

PartPlace DefaultPlace(FormPart part) {
  switch (part) {
    case FormPart::PathLabel:
      return {{16, 31, 84, 14}, {}};
    case FormPart::Convert:
      return {{151, 217, 75, 25}, {.keepCentred = true, .moveDown = true}};
    case FormPart::PathBox:
      return {{16, 63, 289, 21}, {.growWide = true}};
    case FormPart::Browse:
      return {{311, 61, 82, 25}, {.moveRight = true}};
    case FormPart::TablesGroup:
      return {{kGroupLeft, kGroupTop, 377, 71}, {.growWide = true}};
    case FormPart::StitchBox:
      return {{kGroupLeft + 16, kGroupTop + 24, 97, 17}, {}};
    case FormPart::SpeedBox:
      return {{kGroupLeft + 135, kGroupTop + 24, 97, 17}, {}};
    case FormPart::Facts:
      return {{16, 174, 377, kFoldedFactsHeight}, {.growWide = true, .growTall = true}};
    case FormPart::PlanLine:
      return {{16, 174 + kFoldedFactsHeight, 377, kLineHeight}, {.growWide = true, .moveDown = true}};
    case FormPart::WorkPane:
    case FormPart::PaneFilter:
    case FormPart::PaneDetails:
      return {{16, 174, 377, 0}, {.growWide = true}};
    case FormPart::Progress:
      return {{16, 221, 125, 17}, {.moveDown = true}};
    case FormPart::Cancel:
      return {{232, 217, 75, 25}, {.keepCentred = true, .moveDown = true}};
    case FormPart::OutputToggle:
      return {{16, 252, 60, 17}, {.moveDown = true}};
    case FormPart::OutputBox:
      return {{80, 250, 225, 21}, {.growWide = true, .moveDown = true}};
    case FormPart::OutputChoose:
      return {{311, 248, 82, 25}, {.moveRight = true, .moveDown = true}};
    case FormPart::StatusLine:
      return {{16, 277, 377, 14}, {.growWide = true, .moveDown = true}};
  }
  return {};
}

// The part's place when the pane is folded, or a part the pane leaves as it is.
FormRect DefaultPlaceFor(FormPart part, int extraWidth, int extraHeight);

}  // namespace

bool WorkPaneShown(int clientWidth, int clientHeight) {
  (void)clientWidth;
  return clientHeight - kClientHeight >= kWorkPaneUnfoldsAt;
}

FormRect PlaceOf(FormPart part, int clientWidth, int clientHeight, bool batchList) {
  const int extraWidth = std::max(clientWidth, kClientWidth) - kClientWidth;
  const int extraHeight = std::max(clientHeight, kClientHeight) - kClientHeight;
  if (WorkPaneShown(clientWidth, clientHeight)) {
    // Unfolded: the facts their three lines, the plan line under them, and
    // the pane down to the space the folded facts had over the buttons.
    const FormRect facts = DefaultPlace(FormPart::Facts).rect;
    const FormRect folded = DefaultPlace(FormPart::PlanLine).rect;
    const int paneTop = facts.top + kFactsHeight + kLineHeight + kPaneGap;
    const int paneBottom = folded.top + kLineHeight + extraHeight;
    switch (part) {
      case FormPart::Facts:
        return {facts.left, facts.top, facts.width + extraWidth, kFactsHeight};
      case FormPart::PlanLine:
        return {facts.left, facts.top + kFactsHeight, facts.width + extraWidth, kLineHeight};
      case FormPart::WorkPane:
      case FormPart::PaneFilter:
      case FormPart::PaneDetails:
        break;
      default:
        return DefaultPlaceFor(part, extraWidth, extraHeight);
    }
    const int width = facts.width + extraWidth;
    if (!batchList) {
      if (part == FormPart::WorkPane) return {facts.left, paneTop, width, paneBottom - paneTop};
      return {facts.left, paneTop, width, 0};
    }
    // The whole text of a row: a quarter of the pane, two lines at the least, seven at the most.
    const int paneHeight = paneBottom - paneTop;
    const int details = std::clamp(paneHeight / 4, 2 * kLineHeight, 7 * kLineHeight);
    const int detailsTop = paneBottom - details;
    const int filterTop = detailsTop - kPaneGap - kFilterHeight;
    switch (part) {
      case FormPart::WorkPane:
        return {facts.left, paneTop, width, std::max(filterTop - kPaneGap - paneTop, 0)};
      case FormPart::PaneFilter:
        return {facts.left, filterTop, std::min(width, kFilterWidth), kFilterHeight};
      case FormPart::PaneDetails:
        return {facts.left, detailsTop, width, details};
      default:
        break;
    }
  }
  return DefaultPlaceFor(part, extraWidth, extraHeight);
}

namespace {

FormRect DefaultPlaceFor(FormPart part, int extraWidth, int extraHeight) {
  const PartPlace place = DefaultPlace(part);
  FormRect rect = place.rect;
  if (place.anchor.moveRight) rect.left += extraWidth;
  if (place.anchor.keepCentred) rect.left += extraWidth / 2;
  if (place.anchor.growWide) rect.width += extraWidth;
  if (place.anchor.moveDown) rect.top += extraHeight;
  if (place.anchor.growTall) rect.height += extraHeight;
  return rect;
}

}  // namespace

}  // namespace changetocon::form
