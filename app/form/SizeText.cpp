/*
 * Formats a byte count in the largest unit it reaches, by integer arithmetic alone, so nothing is
 * rounded up.
 */
#include "SizeText.h"

namespace changetocon::form {

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
  constexpr std::uint64_t kGB = std::uint64_t{1} << 30;
  const auto in = [bytes](std::uint64_t unit, const char* name) {
    std::string text = std::to_string(bytes / unit);
    // For 1.5 GB the remainder is 2^29, and 2^29 * 10 / 2^30 gives 5. One byte under 1 GB reads
    // "1023.9 MB".
    if (const std::uint64_t tenths = bytes % unit * 10 / unit; tenths != 0) {
      text += '.';  // appended: GCC 12 warns falsely on a literal joined to a temporary
      text += std::to_string(tenths);
    }
    text += ' ';
    text += name;
    return text;
  };
  if (bytes >= kGB) return in(kGB, "GB");
  if (bytes >= kMB) return in(kMB, "MB");
  return std::to_string(bytes) + " B";
}

}  // namespace changetocon::form
