// The engine reports bytes read every quarter megabyte; the window needs a
// whole percent of the batch, and only when it moves. So a package sends
// at most 101 updates to the window, whatever its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace changetocon::form {

// The share of a batch of `count` packages done, in whole percents, when
// packages before `index` are done and `read` of `total` bytes of the
// package at `index` are read. A total of 0 counts as nothing read.
int BatchPercent(std::size_t index, std::size_t count, std::uint64_t read, std::uint64_t total);

class ProgressMeter {
 public:
  explicit ProgressMeter(std::size_t count) : count_(count) {}

  void StartPackage(std::size_t index) { index_ = index; }
  // The new percent, or nothing when it has not moved since the last one.
  std::optional<int> Update(std::uint64_t read, std::uint64_t total);

 private:
  std::size_t count_;
  std::size_t index_ = 0;
  int last_ = -1;
};

}  // namespace changetocon::form
