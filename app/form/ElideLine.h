// A line of text in a control too narrow for it. Cutting it anywhere (in
// the middle, as a toolkit's elide does) can break a file name in two, and
// a technician then reads a name that is not there. Here the names in the
// line stay whole: a path loses folders from its middle first, keeping its
// first part and its file name, then its first part too; only then is the
// line's own text cut at its end, never inside a name.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace changetocon::form {

// True when a text fits the control.
using FitsControl = std::function<bool(std::string_view text)>;

// `line` (UTF-8) as it fits: whole when it fits; else shortened as above,
// "…" where something was left out. `names` are the file names and paths
// that may occur in the line; those that do not are ignored. When not even
// one file name fits, the line is cut at its end whatever it holds.
std::string ElideLine(std::string_view line, std::span<const std::string> names, const FitsControl& fits);

}  // namespace changetocon::form
