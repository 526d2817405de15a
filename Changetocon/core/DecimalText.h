// Decimal numbers written as text: a journal's counts, the process number
// in a run's file names, a pax record's size, a size or a count typed on a
// command line or kept in a setting. One reader, so that every place takes
// the same text for a number: digits only, at least one, no sign, no space,
// and a value that fits 64 bits. A caller that wants fewer digits, no
// leading zero or a smaller range checks that itself.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace changetocon {

// Whether `text` is one or more of the digits 0 to 9 and nothing else,
// however many.
bool IsDecimalDigits(std::string_view text);

// The number `digits` spell, when they are decimal digits only and the
// number fits 64 bits.
std::optional<std::uint64_t> ReadDecimal(std::string_view digits);

// The same for a file name's units (wide on Windows), whose digits are
// the ASCII ones too.
template <typename Unit>
  requires(!std::same_as<Unit, char>)
std::optional<std::uint64_t> ReadDecimal(std::basic_string_view<Unit> digits) {
  std::string narrow;
  narrow.reserve(digits.size());
  for (const Unit unit : digits) {
    if (unit < Unit('0') || unit > Unit('9')) return std::nullopt;
    narrow.push_back(static_cast<char>(unit));
  }
  return ReadDecimal(narrow);
}

}  // namespace changetocon
