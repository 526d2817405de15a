// Which files the conversions of a batch write, so that a front end that
// runs several at once never lets two of them replace one file together,
// and can tell when two different packages would write the same files.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

namespace changetocon {

enum class NameCase;  // how a folder compares names (the engine's own header)

struct OutputSet {
  // Two conversions write a common file exactly when they share a key.
  std::filesystem::path key;
  // The file whose conversion writes the set: the package, or the second
  // package "ppp" beside it.
  std::filesystem::path writer;
};

class OutputPlanner {
 public:
  // The sets of files that converting `package` into `outputDirectory` (or
  // beside the package) writes: the package's own outputs, and those of the
  // second package "ppp" when one lies beside it. A folder is told by what
  // it is (device and inode; volume serial and file index on Windows), not
  // by its path, so two paths to one folder (a link, a bind mount) give one
  // key. Names are compared as the output folder compares them, asked of
  // the folder itself (a FAT or exFAT stick takes "A.con" and "a.con" for
  // one file, on Linux too). Each directory is looked at once per planner:
  // a batch usually shares one or two.
  std::vector<OutputSet> OutputSets(const std::filesystem::path& package,
                                    const std::optional<std::filesystem::path>& outputDirectory);

 private:
  struct Directory {
    std::filesystem::path key;  // what the folder is, or its path when it cannot be looked at
    NameCase names;             // how it compares names
  };
  const Directory& OutputDirectory(const std::filesystem::path& directory);
  bool HoldsSecondPackage(const std::filesystem::path& directory);

  std::map<std::filesystem::path, Directory> directories_;
  std::map<std::filesystem::path, bool> holdsSecondPackage_;
};

// True when `a` and `b` name one file, by identity where both can be looked
// at, else by their absolute paths.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace changetocon
