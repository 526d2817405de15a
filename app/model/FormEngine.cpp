#include "FormEngine.h"

#include <optional>

namespace changetocon::form {

FormEngine DefaultFormEngine() {
  return FormEngine{
      .convert = [](const std::filesystem::path& package,
                    int flags) { return ConvertPackage(package, std::nullopt, flags); },
      .unpack = [](const std::filesystem::path& package) { return UnpackPackage(package, std::nullopt); },
  };
}

}  // namespace changetocon::form
