#include "Changetocon/api/OutputPlan.h"

#include "Changetocon/core/FileIdentity.h"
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

const fs::path& OutputPlanner::DirectoryKey(const fs::path& directory) {
  const auto [found, added] = directoryKeys_.try_emplace(directory);
  if (added) {
    // A key that no path spells ("?" never starts an absolute path), so an
    // existing folder and a missing one never meet by chance.
    const std::optional<std::string> identity = FileKey(directory.empty() ? fs::path(".") : directory);
    found->second = identity ? fs::path("?" + *identity) : Spelled(directory);
  }
  return found->second;
}

bool OutputPlanner::HoldsSecondPackage(const fs::path& directory) {
  const auto [found, added] = holdsSecondPackage_.try_emplace(directory, false);
  if (added) {
    std::error_code error;
    found->second = fs::is_regular_file(directory / fs::path(kSecondPackageName), error);
  }
  return found->second;
}

std::vector<OutputSet> OutputPlanner::OutputSets(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  const fs::path& outputs = DirectoryKey(outputDirectory ? *outputDirectory : package.parent_path());
  std::vector<OutputSet> sets{{OutputSetKey(outputs, package.filename()), package}};
  if (HoldsSecondPackage(package.parent_path())) {
    fs::path second = package.parent_path() / fs::path(kSecondPackageName);
    sets.push_back({OutputSetKey(outputs, fs::path(kSecondPackageName)), std::move(second)});
  }
  return sets;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  const std::optional<std::string> keyA = FileKey(a);
  const std::optional<std::string> keyB = FileKey(b);
  if (keyA && keyB) return *keyA == *keyB;
  return Spelled(a) == Spelled(b);
}

}  // namespace changetocon
