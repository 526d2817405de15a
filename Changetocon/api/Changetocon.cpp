#include "Changetocon/api/Changetocon.h"

#include <new>

#include "Changetocon/pipeline/ByteSource.h"
#include "Changetocon/pipeline/ExtractMembers.h"
#include "Changetocon/pipeline/OutputWriter.h"
#include "Changetocon/pipeline/SecondPackage.h"
#include "Changetocon/pipeline/WatchedSource.h"
#include "Changetocon/pipeline/WalkArchive.h"

namespace changetocon {

namespace fs = std::filesystem;

namespace {

void Progress(const EngineOptions& options, std::string_view line) {
  if (options.progress) options.progress(line);
}

fs::path OutputDirectoryFor(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  return outputDirectory ? *outputDirectory : package.parent_path();
}

void Fail(Report& report, PackageSummary& summary, ResultCode code, Problem problem) {
  summary.code = code;
  report.errors.push_back(std::move(problem));
}

// Runs `work` on the opened package and adds its summary to `report`. A
// package that does not open, a failure of `work`, the caller stopping it,
// or memory running out on the way decides the package's result; this is
// the one place where running out of memory becomes a result.
template <typename Work>
PackageSummary& RunOnPackage(const fs::path& path, const EngineOptions& options, Report& report, Work&& work) {
  PackageSummary& summary = report.packages.emplace_back(PackageSummary{.package = path});
  try {
    FileSource file(path);
    WatchedSource source(file, options);
    if (!file.is_open()) {
      Fail(report, summary, ResultCode::CannotOpen, file.problem());
    } else if (Status status = work(source, summary, file.identity()); !status.ok()) {
      const ResultCode code =
          status.problem().kind == ErrorKind::Cancelled ? ResultCode::Cancelled : ResultCode::Failed;
      Fail(report, summary, code, std::move(status.problem()));
    }
  } catch (const std::bad_alloc&) {
    Fail(report, summary, ResultCode::Failed, Problem{.kind = ErrorKind::OutOfMemory, .file = PathToUtf8(path)});
  }
  return summary;
}

// The first package that failed decides the report's result.
void SettleCode(Report& report) {
  for (const PackageSummary& summary : report.packages) {
    if (summary.code != ResultCode::Success) {
      report.code = summary.code;
      return;
    }
  }
}

Status ConvertOpenPackage(ByteSource& source, const fs::path& path, const FileIdentity& packageFile,
                          const fs::path& directory, int flags, const EngineOptions& options, Report& report,
                          PackageSummary& summary) {
  WalkedPackage package;
  Status status = WalkArchive(source, flags, options, package);
  summary.counters = package.diagnostics.counters();
  summary.members = std::move(package.members);
  report.warnings.insert(report.warnings.end(), package.diagnostics.warnings().begin(),
                         package.diagnostics.warnings().end());
  if (!status.ok()) return status;
  StagedOutputs outputs(path, options.synchronous, packageFile);
  if (status = StageOutputs(package.slots, directory, path.filename(), outputs); !status.ok()) return status;
  if (status = CheckCancelled(options, source.label()); !status.ok()) return status;
  if (status = outputs.Commit(summary.written); !status.ok()) return status;
  report.written.insert(report.written.end(), summary.written.begin(), summary.written.end());
  return status;
}

}  // namespace

Report ConvertPackage(const fs::path& path, const std::optional<fs::path>& outputDirectory, int flags,
                      const EngineOptions& options) {
  Report report;
  const fs::path directory = OutputDirectoryFor(path, outputDirectory);
  Progress(options, "Start\n");
  const ResultCode firstCode =
      RunOnPackage(path, options, report,
                   [&](ByteSource& source, PackageSummary& summary, const FileIdentity& packageFile) {
                     Progress(options, "inti\n");
                     return ConvertOpenPackage(source, path, packageFile, directory, flags, options, report, summary);
                   })
          .code;
  if (firstCode == ResultCode::CannotOpen) Progress(options, "can't open file\n");

  // The second package is converted when it opens; one that cannot be
  // opened is passed over without a word, and nothing follows a package
  // the caller stopped.
  const std::optional<fs::path> second =
      firstCode == ResultCode::Cancelled ? std::nullopt : SecondPackageBeside(path);
  if (second && SecondPackageWritesTheSameFiles(path)) {
    report.warnings.push_back(Warning{.kind = WarningKind::SecondPackageSkipped,
                                      .file = PathToUtf8(*second),
                                      .detail = PathToUtf8(path)});
  } else if (second) {
    Report secondReport;
    RunOnPackage(*second, options, secondReport,
                 [&](ByteSource& source, PackageSummary& summary, const FileIdentity& packageFile) {
                   return ConvertOpenPackage(source, *second, packageFile, directory, flags, options, secondReport,
                                             summary);
                 });
    if (secondReport.packages.front().code != ResultCode::CannotOpen) {
      for (auto& error : secondReport.errors) report.errors.push_back(std::move(error));
      for (auto& warning : secondReport.warnings) report.warnings.push_back(std::move(warning));
      for (auto& written : secondReport.written) report.written.push_back(std::move(written));
      report.packages.push_back(std::move(secondReport.packages.front()));
    }
  }
  SettleCode(report);
  return report;
}

Report UnpackPackage(const fs::path& path, const std::optional<fs::path>& outputDirectory,
                     const EngineOptions& options) {
  Report report;
  RunOnPackage(path, options, report, [&](ByteSource& source, PackageSummary& summary, const FileIdentity& packageFile) {
    Diagnostics diagnostics;
    StagedOutputs outputs(path, options.synchronous, packageFile);
    Status status = ExtractMembers(source, options.imageLimit, OutputDirectoryFor(path, outputDirectory),
                                   outputs, diagnostics);
    report.warnings = diagnostics.warnings();
    if (status.ok()) status = CheckCancelled(options, source.label());
    if (status.ok()) status = outputs.Commit(summary.written);
    report.written = summary.written;
    return status;
  });
  SettleCode(report);
  return report;
}

Listing ListPackage(const fs::path& path, int flags, const EngineOptions& options) {
  Listing listing;
  RunOnPackage(path, options, listing.report, [&](ByteSource& source, PackageSummary& summary, const FileIdentity&) {
    WalkedPackage package;
    Status status = WalkArchive(source, flags, options, package, WalkPurpose::List);
    summary.counters = package.diagnostics.counters();
    listing.report.warnings = package.diagnostics.warnings();
    listing.members = std::move(package.members);
    return status;
  });
  SettleCode(listing.report);
  return listing;
}

std::string OutputBaseName(const fs::path& packageFileName) {
  return PathToUtf8(OutputPath({}, packageFileName, {}));
}

}  // namespace changetocon
