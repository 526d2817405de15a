// Runs the items of a batch on worker threads and hands their results on in
// input order, so that what a batch prints does not depend on which package
// happened to finish first.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace changetocon::cli {

struct BatchCallbacks {
  // Does item i; runs on any of the threads, and must touch no shared state.
  std::function<void(std::size_t)> work;
  // Prints item i, once per item, in input order. Runs on any of the
  // threads, but never two at once nor beside `progress`.
  std::function<void(std::size_t)> emit;
  // `done` items are finished, the last of them item `index`; runs before
  // the emits that finish allows, never beside another callback of these
  // two. May be empty.
  std::function<void(std::size_t done, std::size_t index)> progress;
  // Asked before each item; once it says true no further item starts, and
  // the items done are still emitted, in input order. May be empty.
  std::function<bool()> stop;
};

// `chains` partitions the item indices: the items of one chain run one
// after the other, in the order given (packages that write the same files
// must not race). Chains run `jobs` at a time, the calling thread being one
// of the workers; with one job everything runs on the calling thread. An
// exception from a callback stops the batch and reaches the caller. Returns
// the number of items that ran (fewer than `itemCount` after a stop).
std::size_t RunBatch(const std::vector<std::vector<std::size_t>>& chains, std::size_t itemCount, unsigned jobs,
              const BatchCallbacks& callbacks);

}  // namespace changetocon::cli
