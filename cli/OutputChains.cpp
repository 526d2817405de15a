#include "OutputChains.h"

#include <map>

#include "Changetocon/api/OutputPlan.h"

namespace changetocon::cli {

namespace fs = std::filesystem;

// Packages that write the same files (the same package twice, "abc.001" and
// "abc.002" into one folder, or packages beside a file "ppp", which each of
// them converts into their output folder) form one chain.
OutputChains PlanOutputChains(const Options& options) {
  const std::size_t count = options.packages.size();
  std::vector<std::size_t> parent(count);
  for (std::size_t i = 0; i < count; ++i) parent[i] = i;
  auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  struct FirstWriter {
    std::size_t package;
    std::filesystem::path writer;
  };
  std::map<std::filesystem::path, FirstWriter> firstWriter;
  OutputChains plan;
  OutputPlanner planner;
  const std::optional<std::filesystem::path> outputDirectory = OutputDirectory(options);
  for (std::size_t i = 0; i < count; ++i) {
    bool clashed = false;
    for (OutputSet& set : planner.OutputSets(PathFromUtf8(options.packages[i]), outputDirectory)) {
      const auto [found, added] = firstWriter.try_emplace(set.key, FirstWriter{i, set.writer});
      if (added) continue;
      parent[root(i)] = root(found->second.package);
      // One "ppp" converted after each of its neighbours, or one package
      // named twice, writes the same bytes again: no result is lost; nor
      // does a package that is not there, nor a package whose "ppp" writes
      // its own outputs ("ppp.001"): its conversion skips that "ppp".
      std::error_code error;
      if (!clashed && found->second.package != i && fs::exists(found->second.writer, error) && fs::exists(set.writer, error) &&
          !SameFile(found->second.writer, set.writer)) {
        plan.clashes.push_back({found->second.package, i});
        clashed = true;
      }
      found->second = FirstWriter{i, std::move(set.writer)};
    }
  }
  std::map<std::size_t, std::size_t> chainOf;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [found, added] = chainOf.emplace(root(i), plan.chains.size());
    if (added) plan.chains.emplace_back();
    plan.chains[found->second].push_back(i);
  }
  return plan;
}

}  // namespace changetocon::cli
