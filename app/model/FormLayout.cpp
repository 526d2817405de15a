/*
 * Computes where each control sits for a given client size. DefaultPlace holds a fixed rectangle
 * and an anchor for each part, and PlaceOf applies the extra width and height according to that
 * anchor. Once WorkPaneShown says the window is tall enough, three parts leave this scheme and are
 * stacked from the top instead. The result depends only on the arguments, so it can be asked for
 * in any order.
 */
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

// Rectangles are left, top, width, height in client coordinates, for the boxes inside the group as
// well. An empty anchor leaves a part fixed at any window size.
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
      // The facts grow by the same height that moves the plan line down, so the plan line stays
      // directly beneath them: 174 + 27 is 201, its default top.
      return {{16, 174, 377, kFoldedFactsHeight}, {.growWide = true, .growTall = true}};
    case FormPart::PlanLine:
      return {{16, 174 + kFoldedFactsHeight, 377, kLineHeight}, {.growWide = true, .moveDown = true}};
    // The height stays 0 until the pane unfolds, and PlaceOf then computes it.
    case FormPart::WorkPane:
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

}  // namespace

bool WorkPaneShown(int clientWidth, int clientHeight) {
  (void)clientWidth;
  // Only height decides; a wide but low window keeps the folded layout.
  return clientHeight - kClientHeight >= kWorkPaneUnfoldsAt;
}

FormRect PlaceOf(FormPart part, int clientWidth, int clientHeight) {
  // A size below the default counts as the default, so the extras are never negative and parts
  // never shrink or overlap.
  const int extraWidth = std::max(clientWidth, kClientWidth) - kClientWidth;
  const int extraHeight = std::max(clientHeight, kClientHeight) - kClientHeight;
  if (WorkPaneShown(clientWidth, clientHeight)) {
    // Unfolded: the facts their three lines, the plan line under them, and
    // the pane down to the space the folded facts had over the buttons.
    const FormRect facts = DefaultPlace(FormPart::Facts).rect;
    const FormRect folded = DefaultPlace(FormPart::PlanLine).rect;
    // With 100 extra pixels of height the pane runs from 174 + 40 + 14 + 3 = 231 to 201 + 14 + 100
    // = 315, so it is 84 high. In general that is the extra height less 16, so the unfolding
    // threshold must not fall below 16.
    const int paneTop = facts.top + kFactsHeight + kLineHeight + kPaneGap;
    const int paneBottom = folded.top + kLineHeight + extraHeight;
    switch (part) {
      case FormPart::Facts:
        return {facts.left, facts.top, facts.width + extraWidth, kFactsHeight};
      case FormPart::PlanLine:
        return {facts.left, facts.top + kFactsHeight, facts.width + extraWidth, kLineHeight};
      case FormPart::WorkPane:
        return {facts.left, paneTop, facts.width + extraWidth, paneBottom - paneTop};
      default:
        break;
    }
  }
  const PartPlace place = DefaultPlace(part);
  FormRect rect = place.rect;
  if (place.anchor.moveRight) rect.left += extraWidth;
  // Convert and Cancel shift by the same half, so the 6 pixels between them stay. An odd extra
  // width rounds down: 101 moves them by 50.
  if (place.anchor.keepCentred) rect.left += extraWidth / 2;
  if (place.anchor.growWide) rect.width += extraWidth;
  if (place.anchor.moveDown) rect.top += extraHeight;
  if (place.anchor.growTall) rect.height += extraHeight;
  return rect;
}

}  // namespace changetocon::form
