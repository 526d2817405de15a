// The engine calls the form makes, as values, so that model tests can
// answer them and a later worker can run them off the window's thread.
#pragma once

#include <filesystem>
#include <functional>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::form {

struct FormEngine {
  // Converts the package beside itself with the given flags.
  std::function<Report(const std::filesystem::path& package, int flags)> convert;
  // Unpacks the package beside itself.
  std::function<Report(const std::filesystem::path& package)> unpack;
};

// The engine's ConvertPackage and UnpackPackage, outputs beside the package.
FormEngine DefaultFormEngine();

}  // namespace changetocon::form
