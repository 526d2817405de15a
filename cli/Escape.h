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

// Whether `text` is valid UTF-8 throughout.
bool IsUtf8(std::string_view text);

// For JSON, which carries only UTF-8: `text` as it is when it is UTF-8;
// otherwise each byte that is not part of valid UTF-8 written as "\xNN"
// and each backslash doubled, so that two names that are not UTF-8 never
// give one string and their bytes can be read back. The caller says which
// names were escaped, to tell them from UTF-8 names of the same text.
std::string JsonText(std::string_view text);

}  // namespace changetocon::cli
