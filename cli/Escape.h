// Names from packages and command lines shown on a terminal: a control
// character in a name must not move the cursor, clear the screen or end the
// line a script reads.
#pragma once

#include <string>
#include <string_view>

namespace changetocon::cli {

// `name` with each control character (below 0x20, 0x7F, and the C1 controls
// U+0080 to U+009F) and each byte that is not part of valid UTF-8 written as
// "\xNN".
std::string EscapeName(std::string_view name);

}  // namespace changetocon::cli
