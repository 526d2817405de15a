// Which files the conversions of a batch write, so that a front end that
// runs several at once never lets two of them replace one file together.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace changetocon {

class OutputPlanner {
 public:
  // Keys of the sets of files that converting `package` into
  // `outputDirectory` (or beside the package) writes: the package's own
  // outputs, and those of the second package "ppp" when one lies beside it.
  // Two conversions write a common file exactly when they share a key.
  // Each directory is looked at once per planner: a batch usually shares
  // one or two.
  std::vector<std::filesystem::path> OutputSets(const std::filesystem::path& package,
                                                const std::optional<std::filesystem::path>& outputDirectory);

 private:
  const std::filesystem::path& DirectoryKey(const std::filesystem::path& directory);
  bool HoldsSecondPackage(const std::filesystem::path& directory);

  std::map<std::filesystem::path, std::filesystem::path> directoryKeys_;
  std::map<std::filesystem::path, bool> holdsSecondPackage_;
};

}  // namespace changetocon
