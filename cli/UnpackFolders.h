// Where each package of an unpack goes. Every package holds members of the
// same names (the two parameter tables, KnitCA1.tar), so packages unpacked
// into one folder would overwrite each other's members: when more than one
// package goes into a folder, each goes into a subfolder named after it, as
// archive tools' "extract to x/" does. One package keeps the folder itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "Options.h"

namespace changetocon::cli {

struct UnpackPlace {
  // The folder the package's members go into; none: beside the package.
  std::optional<std::filesystem::path> folder;
  // True when `folder` is a subfolder of the package's own, which the command
  // makes when it is missing.
  bool subfolder = false;
};

// Two different packages whose subfolders would be one folder.
struct UnpackClash {
  std::size_t earlier = 0;
  std::size_t later = 0;
  std::filesystem::path folder;
};

struct UnpackPlan {
  std::vector<UnpackPlace> places;      // one per package, in input order
  std::optional<UnpackClash> clash;     // the first, when there is one: nothing may run
};

// The subfolder for a package file name: the name up to its last '.'
// ("x" for "x.001"). A name without one (or with nothing before it) is
// taken whole, and where that is the package file itself (the subfolder
// would lie beside it) a ".d" is added: "ppp" gives "ppp.d".
std::filesystem::path SubfolderName(const std::filesystem::path& packageFileName, bool besideThePackage);

UnpackPlan PlanUnpackFolders(const Options& options);

}  // namespace changetocon::cli
