#include "Changetocon/pipeline/SecondPackage.h"

#include <cwctype>

#include "Changetocon/pipeline/OutputWriter.h"

namespace changetocon {

std::optional<std::filesystem::path> SecondPackageBeside(const std::filesystem::path& package) {
  const std::filesystem::path second = package.parent_path() / std::filesystem::path(kSecondPackageName);
  std::error_code error;
  if (!std::filesystem::is_regular_file(second, error) || SameDirectoryEntry(second, package)) return std::nullopt;
  return second;
}

}  // namespace changetocon

namespace changetocon {

bool SecondPackageWritesTheSameFiles(const std::filesystem::path& package) {
  auto base = [](const std::filesystem::path& fileName) {
    std::filesystem::path::string_type text = OutputPath({}, fileName, {}).native();
#ifdef _WIN32
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
#endif
    return text;
  };
  return base(package.filename()) == base(std::filesystem::path(kSecondPackageName));
}

}  // namespace changetocon
