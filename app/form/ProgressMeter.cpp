/*
 * Turns the bytes read of the current package into a whole percentage of the batch, passed on only
 * when it changes.
 */
#include "ProgressMeter.h"

#include <algorithm>

namespace changetocon::form {

int BatchPercent(std::size_t index, std::size_t count, std::uint64_t read, std::uint64_t total) {
  if (count == 0) return 0;
  const double packageShare = total == 0 ? 0.0 : static_cast<double>(std::min(read, total)) / static_cast<double>(total);
  // Index 1 of 4, half read: (1 + 0.5) / 4 is 0.375, shown as 37.
  const double done = (static_cast<double>(std::min(index, count)) + packageShare) / static_cast<double>(count);
  return std::clamp(static_cast<int>(done * 100.0), 0, 100);
}

std::optional<int> ProgressMeter::Update(std::uint64_t read, std::uint64_t total) {
  const int percent = BatchPercent(index_, count_, read, total);
  if (percent == last_) return std::nullopt;
  last_ = percent;
  return percent;
}

}  // namespace changetocon::form
