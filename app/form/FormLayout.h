// Where each control of the form sits, for both windows. At the default
// client size (and never smaller: that is the window's minimum) every
// control keeps the form's own position and size; a larger window gives
// the extra width to the path box, the group box, the facts and the status
// line, and the extra height to the facts, with the buttons under them;
// the convert and cancel buttons keep their place across the form, moving
// by half the extra width.
// The output folder's row sits under the convert button, so that the
// form's own controls keep their places.
//
// Between the facts and the buttons lies the work pane, a list with
// columns (what a conversion is about to do, a file a row). It takes the
// height the window has beyond the form's; while that is too little for a
// useful list, the pane folds away: the facts keep two lines and the plan
// line under them says in one line what the list would show.
#pragma once

namespace changetocon::form {

inline constexpr int kClientWidth = 407;
inline constexpr int kClientHeight = 292;

enum class FormPart {
  PathLabel,    // "选择转换的文件"
  PathBox,      // the chosen package, read-only
  Browse,       // "浏览"
  TablesGroup,  // "输出参数": the two parameter-table options
  StitchBox,    // "度目", in the group's area
  SpeedBox,     // "速度", in the group's area
  Facts,        // what the chosen package holds: two lines, three once the pane unfolds
  PlanLine,     // what "转换" is about to do, in one line, under the facts
  WorkPane,     // the list of it, between the plan line and the buttons; empty while folded
  PaneFilter,   // "只看失败", under the list while it shows a batch; empty otherwise
  PaneDetails,  // the chosen row's whole text, under the filter while the list shows a batch
  Progress,     // left of the convert button, shown while a long job runs
  Convert,      // "转换"
  Cancel,       // "取消", right of the convert button, shown while busy
  OutputToggle,  // "输出到": ticked, the outputs go to the chosen folder; under the convert button
  OutputBox,     // the chosen folder, or that the outputs go beside each package, read-only
  OutputChoose,  // "选择…": the folder dialog, under "浏览"
  StatusLine,   // what runs now, or the last result, along the bottom
};

struct FormRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const FormRect&) const = default;
};

// The part's place in the client area, in pixels at 96 DPI, for a client
// area of the given size; sizes under the default count as the default.
// `batchList`: the pane shows a batch, with its filter and details under it.
FormRect PlaceOf(FormPart part, int clientWidth = kClientWidth, int clientHeight = kClientHeight,
                 bool batchList = false);

// The height over the form's own that unfolds the work pane: its column
// headers and a few rows.
inline constexpr int kWorkPaneUnfoldsAt = 100;
// Whether the work pane is shown at this client size (else its place is empty).
bool WorkPaneShown(int clientWidth, int clientHeight);

}  // namespace changetocon::form
