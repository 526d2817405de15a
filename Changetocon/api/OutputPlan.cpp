#include "Changetocon/api/OutputPlan.h"

#include "Changetocon/core/FileIdentity.h"
#include "Changetocon/core/PathText.h"
#include "Changetocon/write/FolderCase.h"
#include "Changetocon/write/OutputNames.h"
#include "Changetocon/pipeline/SecondPackage.h"

namespace changetocon {

namespace fs = std::filesystem;

namespace {

// A path's absolute, normal form, where it has one.
fs::path Spelled(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path.empty() ? fs::path(".") : path, error);
  return error ? path : canonical;
}

}  // namespace

const OutputPlanner::Directory& OutputPlanner::OutputDirectory(const fs::path& directory) {
  const auto [found, added] = directories_.try_emplace(directory, Directory{{}, NameCase::Sensitive});
  if (added) {
    const fs::path folder = directory.empty() ? fs::path(".") : directory;
    // A key that no path spells ("?" never starts an absolute path), so an
    // existing folder and a missing one never meet by chance.
    const std::optional<std::string> identity = FileKey(folder);
    found->second.key = identity ? fs::path("?" + *identity) : Spelled(directory);
    // A missing folder is made by the run, and takes the rule of the folder above it.
    found->second.names = FolderNameCase(folder);
  }
  return found->second;
}

bool OutputPlanner::HoldsSecondPackage(const fs::path& directory) {
  const auto [found, added] = holdsSecondPackage_.try_emplace(directory, false);
  if (added) {
    std::error_code error;
    // An error gives false, so an unreadable folder counts as holding no second package.
    found->second = fs::is_regular_file(directory / fs::path(kSecondPackageName), error);
  }
  return found->second;
}

std::vector<OutputSet> OutputPlanner::OutputSets(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  const Directory& outputs = OutputDirectory(outputDirectory ? *outputDirectory : package.parent_path());
  std::vector<OutputSet> sets{{OutputSetKey(outputs.key, PackageFileName(package), outputs.names), package}};
  if (!IsStandardInput(package) && HoldsSecondPackage(package.parent_path())) {
    fs::path second = package.parent_path() / fs::path(kSecondPackageName);
    sets.push_back({OutputSetKey(outputs.key, fs::path(kSecondPackageName), outputs.names), std::move(second)});
  }
  return sets;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  const std::optional<std::string> keyA = FileKey(a);
  const std::optional<std::string> keyB = FileKey(b);
  // If either file lacks an identity, both are compared by path.
  if (keyA && keyB) return *keyA == *keyB;
  return Spelled(a) == Spelled(b);
}

}  // namespace changetocon
