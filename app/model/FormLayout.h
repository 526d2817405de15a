// Where each control of the form sits, for both windows. At the default
// client size (and never smaller: that is the window's minimum) every
// control keeps the form's own position and size; a larger window gives
// the extra width to the path box, the group box, the facts and the status
// line, and the extra height to the facts, with the buttons under them.
#pragma once

namespace changetocon::form {

inline constexpr int kClientWidth = 407;
inline constexpr int kClientHeight = 260;

enum class FormPart {
  Button1,
  Button2,
  Label1,
  Decode,
  Edit1,
  Button3,
  GroupBox1,
  CheckBoxWithParaDumu,   // in GroupBox1's area
  CheckBoxWithParaSpeed,  // in GroupBox1's area
  LabelRes,
  LabelFacts,    // what the chosen package holds, three lines
  ProgressBar,   // left of Decode, shown while a long job runs
  ButtonCancel,  // "取消", right of Decode, shown while busy
  LabelStatus,   // the last result, along the bottom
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
FormRect PlaceOf(FormPart part, int clientWidth = kClientWidth, int clientHeight = kClientHeight);

}  // namespace changetocon::form
