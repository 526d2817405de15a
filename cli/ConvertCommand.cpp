// convert: packages converted options.jobs at a time, printed as if one by one.
#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BatchRunner.h"
#include "Escape.h"
#include "Commands.h"
#include "Interrupts.h"
#include "JsonReport.h"
#include "Messages.h"
#include "OpenFileLimit.h"
#include "OutputChains.h"
#include "Preflight.h"
#include "Printing.h"
#include "ProgressLine.h"

namespace changetocon::cli {

namespace {

// Packages found in folders that would write one set of files (two
// "x.001" in subfolders gathered with -r -o DIR) are refused before
// anything is written: the user never saw the names meet. Packages named
// one by one are converted as asked, the later one's outputs replacing
// the earlier's, and a warning says so. The exit status of a refusal, or nothing.
std::optional<int> PlanReplacements(const Options& options, const OutputChains& plan,
                                    std::map<std::size_t, std::size_t>& replaces) {
  auto foundInFolder = [&](std::size_t i) { return i < options.foundInFolder.size() && options.foundInFolder[i]; };
  for (const OutputClash& clash : plan.clashes) {
    if (foundInFolder(clash.earlier) || foundInFolder(clash.later))
      return UsageError(SameOutputsRefused(QuoteName(options.packages[clash.earlier]),
                                           QuoteName(options.packages[clash.later])));
    replaces.emplace(clash.later, clash.earlier);
  }
  return std::nullopt;
}

// Package `i`'s report: what was settled, replaced and warned of, its
// counts, then its files in words or its JSON document.
void PrintConverted(std::size_t i, const Report& report, const Options& options,
                    const std::map<std::size_t, std::size_t>& replaces, std::vector<nlohmann::ordered_json>& documents) {
  const std::string& package = options.packages[i];
  const WarningLines warningLines = WarningLinesFor(options.quiet, options.verbose);
  // Settled before the package wrote anything: said first.
  PrintRecovered(report, options.quiet);
  if (const auto found = replaces.find(i); found != replaces.end() && warningLines != WarningLines::None)
    std::cerr << "changetocon: " << QuoteName(package) << ": "
              << ReplacesOutputsOf(QuoteName(options.packages[found->second])) << '\n';
  PrintWarnings(package, report, warningLines);
  // Counts of a package that did not open, or did not convert, would
  // read as facts about it (as with --json, whose counts are null then).
  if (options.verbose)
    for (const PackageSummary& summary : report.packages)
      if (summary.code == ResultCode::Success) PrintCounters(summary, std::cerr);
  if (options.json) {
    documents.push_back(PackageJson(package, report));
  } else {
    // What was written is said even when a "ppp" after the package failed.
    PrintWritten(package, report, options.quiet);
    PrintRemoved(package, report, options.quiet);
  }
}

}  // namespace

// Each package's messages are kept until every package before it has been printed.
int RunConvert(const Options& options) {
  if (const std::optional<int> refused = CheckOutputPlaces(options)) return *refused;
  const OutputChains plan = PlanOutputChains(options);
  std::map<std::size_t, std::size_t> replaces;  // later package -> the earlier one it replaces
  if (const std::optional<int> refused = PlanReplacements(options, plan, replaces)) return *refused;
  if (const std::optional<FolderFault> fault = MakeOutputFolder(options))
    return OutputFolderFailed(options, "convert", *fault);

  const ConvertOptions tables = ConversionTables(options);
  const std::optional<std::filesystem::path> outputDirectory = OutputDirectory(options);
  const std::size_t count = options.packages.size();

  struct Outcome {
    Report report;
    std::string progressLines;  // "abc.001: Start\n" and the like, with --verbose
  };
  std::vector<Outcome> outcomes(count);
  ProgressLine line(count > 1 && !options.quiet && StderrIsTerminal());
  if (line.enabled()) WatchTerminalSize();
  std::size_t shownDone = 0;
  std::string shownName;
  int status = 0;
  std::size_t failed = 0;
  std::size_t finished = 0;  // packages that ran to an end of their own, not stopped
  std::vector<nlohmann::ordered_json> documents;  // with --json

  BatchCallbacks callbacks;
  callbacks.work = [&](std::size_t i) {
    Outcome& outcome = outcomes[i];
    EngineOptions engine = MakeEngineOptions(options);
    // Kept with the package's other messages, to be printed in input order.
    if (options.verbose)
      engine.progress = [&outcome](ProgressEvent event, const std::filesystem::path& package) {
        outcome.progressLines += VerboseLine(event, QuoteName(PathToUtf8(package)));
      };
    outcome.report = ConvertPackage(PathFromUtf8(options.packages[i]), outputDirectory, tables, engine);
  };
  if (line.enabled()) {
    callbacks.progress = [&](std::size_t done, std::size_t i) {
      shownDone = done;
      shownName = QuoteName(options.packages[i]);
      line.Show(shownDone, count, shownName);
    };
  }
  callbacks.emit = [&](std::size_t i) {
    line.Clear();
    const std::string& package = options.packages[i];
    Outcome outcome = std::move(outcomes[i]);
    std::cerr << outcome.progressLines;
    PrintConverted(i, outcome.report, options, replaces, documents);
    status = std::max(status, PrintErrors(package, outcome.report));
    if (outcome.report.code != ResultCode::Success) ++failed;
    if (outcome.report.code != ResultCode::Cancelled) ++finished;
    FlushStandardOutput();
    if (shownDone < count) line.Show(shownDone, count, shownName);
  };
  callbacks.stop = InterruptRequested;
  RunBatch(plan.chains, count, JobsWithinOpenFileLimit(options.jobs), callbacks);
  line.Clear();
  if (InterruptRequested()) {
    status = InterruptExitStatus();
    std::cerr << "changetocon: " << Interrupted(finished, count) << '\n';
  } else if (!options.json && failed > 0 && count > 1) {
    std::cerr << "changetocon: " << PackagesFailed(failed, count) << '\n';
  }
  if (options.json) PrintJsonDocument("convert", status, documents);
  return status;
}

}  // namespace changetocon::cli
