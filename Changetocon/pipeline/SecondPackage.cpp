#include "Changetocon/pipeline/SecondPackage.h"

#include "Changetocon/core/PathText.h"
#include "Changetocon/write/FolderCase.h"
#include "Changetocon/write/OutputNames.h"

namespace changetocon {

std::optional<std::filesystem::path> SecondPackageBeside(const std::filesystem::path& package) {
  if (IsStandardInput(package)) return std::nullopt;
  const std::filesystem::path second = package.parent_path() / std::filesystem::path(kSecondPackageName);
  std::error_code error;
  if (!std::filesystem::is_regular_file(second, error) || SameDirectoryEntry(second, package)) return std::nullopt;
  return second;
}

bool SecondPackageWritesTheSameFiles(const std::filesystem::path& package, const std::filesystem::path& outputDirectory) {
  const NameCase names = FolderNameCase(outputDirectory);
  return OutputSetKey({}, PackageFileName(package), names) == OutputSetKey({}, std::filesystem::path(kSecondPackageName), names);
}

}  // namespace changetocon
