#include "FormEngine.h"

#include <optional>

namespace changetocon::form {

namespace {

// As a file-saving dialog would: each file reaches the disk before the
// window says it is done.
EngineOptions Durable(EngineOptions options) {
  options.synchronous = true;
  return options;
}

}  // namespace

FormEngine DefaultFormEngine() {
  return FormEngine{
      .convert = [](const std::filesystem::path& package, int flags,
                    const EngineOptions& options) { return ConvertPackage(package, std::nullopt, flags, Durable(options)); },
      .unpack = [](const std::filesystem::path& package,
                   const EngineOptions& options) { return UnpackPackage(package, std::nullopt, Durable(options)); },
      .list = [](const std::filesystem::path& package, int flags,
                 const EngineOptions& options) { return ListPackage(package, flags, options); },
  };
}

}  // namespace changetocon::form
