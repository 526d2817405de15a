#include "FormEngine.h"

#include <optional>

namespace changetocon::form {

namespace {

// One package at a time, as a file-saving dialog would: each file reaches
// the disk before the window says it is done.
EngineOptions DurableOutputs() {
  EngineOptions options;
  options.synchronous = true;
  return options;
}

}  // namespace

FormEngine DefaultFormEngine() {
  return FormEngine{
      .convert = [](const std::filesystem::path& package,
                    int flags) { return ConvertPackage(package, std::nullopt, flags, DurableOutputs()); },
      .unpack =
          [](const std::filesystem::path& package) { return UnpackPackage(package, std::nullopt, DurableOutputs()); },
  };
}

}  // namespace changetocon::form
