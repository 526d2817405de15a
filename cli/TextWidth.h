// How wide text shows on a terminal, and a name cut to fit a width: the
// progress line and the aligned columns of `list` count columns, not bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace changetocon::cli {

// Columns `text` (UTF-8) takes on a terminal: one for most code points, two
// for the wide scripts (Chinese, Japanese, Korean, full-width forms, emoji),
// none for combining marks, zero-width spaces and variation selectors. A
// byte that is not UTF-8 counts as one column.
std::size_t DisplayWidth(std::string_view text);

// `text` in at most `columns` columns: whole when it fits, else its start
// and its end around "..." (the end a little longer: the ends of names tell
// packages apart). A UTF-8 sequence is never split; a wide character that
// would pass the width is left out, so the result may be a column short.
// Below 5 columns, where no part of both ends would be left, an empty string.
std::string CutInMiddle(std::string_view text, std::size_t columns);

}  // namespace changetocon::cli
