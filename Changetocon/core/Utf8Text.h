// One character of UTF-8 text, decoded strictly: overlong forms, surrogates
// and values past U+10FFFF are not UTF-8. Names come from packages and
// command lines in any code page, so every reader of them needs this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace changetocon {

struct Utf8Char {
  std::size_t length = 0;  // bytes; 0 when no valid sequence starts here
  std::uint32_t code = 0;  // the code point, when `length` is not 0
};

// The character starting at `at` (< text.size()).
Utf8Char DecodeUtf8(std::string_view text, std::size_t at);

// Whether `text` is UTF-8 throughout.
bool IsUtf8Text(std::string_view text);

}  // namespace changetocon
