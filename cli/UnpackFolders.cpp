#include "UnpackFolders.h"

#include <map>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/api/OutputPlan.h"

namespace changetocon::cli {

namespace fs = std::filesystem;

namespace {

fs::path FolderOf(const fs::path& package) {
  const fs::path parent = package.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The planner tells folders by what they are (identity), not by how they
// are spelled, and names within one as that folder compares them; the set
// a package named SUB.001 would write there stands for SUB in that folder.
fs::path NameKey(OutputPlanner& planner, const fs::path& folder, const fs::path& name) {
  fs::path package = name;
  package += ".001";
  return planner.OutputSets(folder / package, folder).front().key;
}

}  // namespace

fs::path SubfolderName(const fs::path& packageFileName, bool besideThePackage) {
  const fs::path::string_type& name = packageFileName.native();
  const std::size_t dot = name.rfind(fs::path::value_type('.'));
  if (dot != fs::path::string_type::npos && dot > 0) return fs::path(name.substr(0, dot));
  fs::path whole = packageFileName;
  if (besideThePackage) whole += ".d";
  return whole;
}

UnpackPlan PlanUnpackFolders(const Options& options) {
  const std::size_t count = options.packages.size();
  std::optional<fs::path> outputDirectory;
  if (options.outputDirectory) outputDirectory = PathFromUtf8(*options.outputDirectory);
  OutputPlanner planner;
  struct Target {
    fs::path folder;
    fs::path subfolder;
    fs::path folderKey;
    fs::path subfolderKey;
  };
  std::vector<Target> targets(count);
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path package = PathFromUtf8(options.packages[i]);
    Target& target = targets[i];
    target.folder = outputDirectory ? *outputDirectory : package.parent_path();
    // The standard input has no file whose name its subfolder could take.
    const bool beside =
        !IsStandardInput(package) && (!outputDirectory || SameFile(FolderOf(package), *outputDirectory));
    target.subfolder = SubfolderName(PackageFileName(package), beside);
    const fs::path folder = target.folder.empty() ? fs::path(".") : target.folder;
    // Any one name keys the folder: these keys meet only each other.
    target.folderKey = NameKey(planner, folder, "folder.001");
    target.subfolderKey = NameKey(planner, folder, target.subfolder);
  }

  UnpackPlan plan;
  std::map<fs::path, std::size_t> firstWith;      // subfolder key -> the first package to take it
  std::map<fs::path, std::size_t> packagesInto;  // folder key -> different packages going there
  for (std::size_t i = 0; i < count; ++i) {
    const auto [found, added] = firstWith.try_emplace(targets[i].subfolderKey, i);
    if (added) {
      ++packagesInto[targets[i].folderKey];
    } else if (!plan.clash && !SameFile(PathFromUtf8(options.packages[found->second]), PathFromUtf8(options.packages[i]))) {
      // One package named twice unpacks the same members again; two would mix.
      plan.clash = UnpackClash{found->second, i, targets[i].folder / targets[i].subfolder};
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (packagesInto[targets[i].folderKey] > 1)
      plan.places.push_back({targets[i].folder / targets[i].subfolder, true});
    else
      plan.places.push_back({outputDirectory, false});
  }
  return plan;
}

}  // namespace changetocon::cli
