// GCC 12 at -O3 (Release builds, the Windows cross build's among them)
// warns -Wrestrict inside <string>, of a memcpy of "9223372036854775810 or
// more bytes", where a string literal is put before a std::string (GCC bug
// 105651) or a literal of one letter is assigned to one (GCC bug 105329).
// Both are false and fixed in GCC 13. The warning is turned off only around
// such a statement, and only for GCC 12.
#pragma once

#include <cstddef>
#include <string>

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define GCC12_BOGUS_RESTRICT_BEGIN _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define GCC12_BOGUS_RESTRICT_END _Pragma("GCC diagnostic pop")
#else
#define GCC12_BOGUS_RESTRICT_BEGIN
#define GCC12_BOGUS_RESTRICT_END
#endif

namespace changetocon::testing {

// "p7.001" from ("p", 7, ".001"), built by appending, which GCC 12 does
// not warn of.
inline std::string Numbered(const char* before, std::size_t n, const char* after) {
  std::string text = before;
  text += std::to_string(n);
  text += after;
  return text;
}

}  // namespace changetocon::testing
