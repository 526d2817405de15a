#include "DecimalText.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace changetocon {

bool IsDecimalDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> ReadDecimal(std::string_view digits) {
  // from_chars alone would take a leading minus of a signed type and stop
  // at the first other character; a number here is all digits.
  if (!IsDecimalDigits(digits)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace changetocon
