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

// A name on a line of output as GNU ls shows it on a terminal, so that a
// name with a space can be told from two names and pasted into a shell:
// bare when no character in it means anything to a shell; otherwise in
// single quotes ('a b.001', a quote inside as '\''), or in double quotes
// when it holds a single quote and nothing special between double quotes
// ("it's.001"). A name with a control character or a byte that is not
// UTF-8 is written $'...' with those bytes as \xNN (and \\ and \'), which
// bash and zsh read back as the very bytes, and which keeps "\xNN" as
// EscapeName writes it. Backslash is a shell character, except on Windows,
// where it separates the folders of a path.
std::string QuoteName(std::string_view name);
// The same, but always in quotes: a name inside a sentence ('abc.SET').
std::string QuoteNameAlways(std::string_view name);

// For JSON, which carries only UTF-8: `text` as it is when it is UTF-8;
// otherwise each byte that is not part of valid UTF-8 written as "\xNN"
// and each backslash doubled, so that two names that are not UTF-8 never
// give one string and their bytes can be read back. The caller says which
// names were escaped, to tell them from UTF-8 names of the same text.
std::string JsonText(std::string_view text);

}  // namespace changetocon::cli
