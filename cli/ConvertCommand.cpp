// convert: packages converted options.jobs at a time, printed as if one by one.
#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "Changetocon/api/OutputPlan.h"
#include "BatchRunner.h"
#include "Escape.h"
#include "Commands.h"
#include "JsonReport.h"
#include "Printing.h"

namespace changetocon::cli {

namespace {

// Packages that write the same files (the same package twice, "abc.001" and
// "abc.002" into one directory, or packages beside a file "ppp", which each
// of them converts into their output directory) form one chain: they
// convert one after the other, in input order, so the last one wins as it
// would without -j, and no two replace one file at once.
std::vector<std::vector<std::size_t>> OutputChains(const Options& options) {
  const std::size_t count = options.packages.size();
  std::vector<std::size_t> parent(count);
  for (std::size_t i = 0; i < count; ++i) parent[i] = i;
  auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::map<std::filesystem::path, std::size_t> firstWriter;
  OutputPlanner planner;
  const std::optional<std::filesystem::path> outputDirectory = OutputDirectory(options);
  for (std::size_t i = 0; i < count; ++i) {
    for (const std::filesystem::path& key : planner.OutputSets(PathFromUtf8(options.packages[i]), outputDirectory)) {
      const auto [found, added] = firstWriter.emplace(key, i);
      if (!added) parent[root(i)] = root(found->second);
    }
  }
  std::map<std::size_t, std::size_t> chainOf;
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [found, added] = chainOf.emplace(root(i), chains.size());
    if (added) chains.emplace_back();
    chains[found->second].push_back(i);
  }
  return chains;
}

}  // namespace

// Each package's messages are kept until every package before it has been printed.
int RunConvert(const Options& options) {
  const int flags = ConversionFlags(options);
  const std::optional<std::filesystem::path> outputDirectory = OutputDirectory(options);
  const std::size_t count = options.packages.size();

  struct Outcome {
    Report report;
    std::string progressLines;  // "Start\n" and the like, with --verbose
  };
  std::vector<Outcome> outcomes(count);
  ProgressLine line(count > 1 && !options.quiet && StderrIsTerminal());
  std::size_t shownDone = 0;
  std::string shownName;
  int status = 0;
  std::vector<nlohmann::ordered_json> documents;  // with --json

  BatchCallbacks callbacks;
  callbacks.work = [&](std::size_t i) {
    Outcome& outcome = outcomes[i];
    EngineOptions engine = MakeEngineOptions(options);
    // Kept with the package's other messages, to be printed in input order.
    if (options.verbose) engine.progress = [&outcome](std::string_view text) { outcome.progressLines += text; };
    outcome.report = ConvertPackage(PathFromUtf8(options.packages[i]), outputDirectory, flags, engine);
  };
  if (line.enabled()) {
    callbacks.progress = [&](std::size_t done, std::size_t i) {
      shownDone = done;
      shownName = EscapeName(options.packages[i]);
      line.Show(shownDone, count, shownName);
    };
  }
  callbacks.emit = [&](std::size_t i) {
    line.Clear();
    const std::string& package = options.packages[i];
    Outcome outcome = std::move(outcomes[i]);
    std::cerr << outcome.progressLines;
    PrintWarnings(package, outcome.report);
    if (options.verbose)
      for (const PackageSummary& summary : outcome.report.packages) PrintCounters(summary, std::cerr);
    if (options.json) {
      documents.push_back(PackageJson(package, outcome.report));
    } else {
      // What was written is said even when a "ppp" after the package failed.
      PrintWritten(package, outcome.report, options.quiet);
    }
    status = std::max(status, PrintErrors(package, outcome.report));
    FlushStandardOutput();
    if (shownDone < count) line.Show(shownDone, count, shownName);
  };
  RunBatch(OutputChains(options), count, options.jobs, callbacks);
  line.Clear();
  if (options.json) PrintJsonDocument("convert", status, documents);
  return status;
}

}  // namespace changetocon::cli
