// Which packages of a convert batch write the same files: they run one
// after the other, in input order, so the last one wins as it would without
// -j, and no two replace one file at once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Options.h"

namespace changetocon::cli {

// Two different packages (not two names of one file) whose outputs are the
// same files: `later` would replace what `earlier` wrote.
struct OutputClash {
  std::size_t earlier = 0;
  std::size_t later = 0;
};

struct OutputChains {
  std::vector<std::vector<std::size_t>> chains;  // partitions the package indices
  std::vector<OutputClash> clashes;              // in input order of `later`
};

OutputChains PlanOutputChains(const Options& options);

}  // namespace changetocon::cli
