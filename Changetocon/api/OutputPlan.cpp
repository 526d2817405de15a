#include "Changetocon/api/OutputPlan.h"

#include "Changetocon/pipeline/OutputWriter.h"
#include "Changetocon/pipeline/SecondPackage.h"

namespace changetocon {

namespace fs = std::filesystem;

const fs::path& OutputPlanner::DirectoryKey(const fs::path& directory) {
  const auto [found, added] = directoryKeys_.try_emplace(directory);
  if (added) {
    // Its canonical form, where it has one, so that two spellings of a
    // directory are one key.
    std::error_code error;
    fs::path key = fs::weakly_canonical(directory.empty() ? fs::path(".") : directory, error);
    found->second = error ? directory : key;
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

std::vector<fs::path> OutputPlanner::OutputSets(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  const fs::path& outputs = DirectoryKey(outputDirectory ? *outputDirectory : package.parent_path());
  std::vector<fs::path> keys{OutputSetKey(outputs, package.filename())};
  if (HoldsSecondPackage(package.parent_path())) keys.push_back(OutputSetKey(outputs, fs::path(kSecondPackageName)));
  return keys;
}

}  // namespace changetocon
