// placeholder: the pipeline lands next
#include "Changetocon/pipeline/Changetocon.h"

namespace changetocon {

// The value-initialized Report holds ResultCode::Success and empty lists, so ok() is true and no
// file is listed as written.
Report ConvertPackage(const std::filesystem::path&, const std::optional<std::filesystem::path>&, int,
                      const EngineOptions&) {
  return {};
}
Report UnpackPackage(const std::filesystem::path&, const std::optional<std::filesystem::path>&,
                     const EngineOptions&) {
  return {};
}
// The nested report also defaults to Success; members is empty.
Listing ListPackage(const std::filesystem::path&, int, const EngineOptions&) { return {}; }
std::string OutputBaseName(const std::filesystem::path&) { return {}; }

}  // namespace changetocon
