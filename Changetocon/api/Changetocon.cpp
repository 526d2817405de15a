#include "Changetocon/api/Changetocon.h"

#include <exception>
#include <new>

#include "Changetocon/read/ByteSource.h"
#include "Changetocon/pipeline/ExtractMembers.h"
#include "Changetocon/write/OutputNames.h"
#include "Changetocon/write/OutputWriter.h"
#include "Changetocon/pipeline/SecondPackage.h"
#include "Changetocon/pipeline/StageOutputs.h"
#include "Changetocon/read/WatchedSource.h"
#include "Changetocon/pipeline/WalkArchive.h"
#include "Changetocon/api/RunOnPackage.h"

namespace changetocon {

namespace fs = std::filesystem;

namespace {

void Progress(const EngineOptions& options, ProgressEvent event, const fs::path& package) {
  if (options.progress) options.progress(event, package);
}

// The standard input has no folder: its outputs go into the current one
// when the caller names none.
fs::path OutputDirectoryFor(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  return outputDirectory ? *outputDirectory : package.parent_path();
}

// The package's name on disk, which no output may take; the standard input
// has none ("-" would be taken for a file of that name), and its identity
// still guards the file redirected to it.
fs::path PackageOnDisk(const fs::path& package) { return IsStandardInput(package) ? fs::path() : package; }

Status ConvertOpenPackage(ByteSource& source, const fs::path& path, const FileIdentity& packageFile,
                          const fs::path& directory, const ConvertOptions& tables, const EngineOptions& options, Report& report,
                          PackageSummary& summary) {
  WalkedPackage package;
  Status status = WalkArchive(source, tables, options, package);
  summary.counters = package.diagnostics.counters();
  summary.members = std::move(package.members);
  report.warnings.insert(report.warnings.end(), package.diagnostics.warnings().begin(),
                         package.diagnostics.warnings().end());
  if (!status.ok()) return status;
  StagedOutputs outputs(PackageOnDisk(path), options.synchronous, packageFile);
  std::vector<fs::path> written;
  std::vector<fs::path> removed;
  status = StageOutputs(package.slots, directory, PackageFileName(path), outputs);
  if (status.ok()) status = CheckCancelled(options, source.label());
  if (status.ok()) status = outputs.Commit(written, removed);
  // What a dead run left is settled even when this package then fails.
  report.recovered.insert(report.recovered.end(), outputs.recovered().begin(), outputs.recovered().end());
  if (!status.ok()) return status;
  report.written.insert(report.written.end(), written.begin(), written.end());
  report.removed.insert(report.removed.end(), removed.begin(), removed.end());
  return status;
}

}  // namespace

Report ConvertPackage(const fs::path& path, const std::optional<fs::path>& outputDirectory,
                      const ConvertOptions& tables, const EngineOptions& options) {
  Report report;
  const fs::path directory = OutputDirectoryFor(path, outputDirectory);
  Progress(options, ProgressEvent::Started, path);
  const ResultCode firstCode =
      RunOnPackage(path, options, report,
                   [&](ByteSource& source, PackageSummary& summary, const FileIdentity& packageFile) {
                     Progress(options, ProgressEvent::Opened, path);
                     return ConvertOpenPackage(source, path, packageFile, directory, tables, options, report, summary);
                   })
          .code;
  if (firstCode == ResultCode::CannotOpen) Progress(options, ProgressEvent::CannotOpen, path);

  // The second package is converted when it opens; one that cannot be
  // opened is passed over without a word, and nothing follows a package
  // the caller stopped.
  const std::optional<fs::path> second =
      firstCode == ResultCode::Cancelled ? std::nullopt : SecondPackageBeside(path);
  if (second && SecondPackageWritesTheSameFiles(path, directory)) {
    report.warnings.push_back(Warning{.kind = WarningKind::SecondPackageSkipped,
                                      .file = PathToUtf8(*second),
                                      .other = PathToUtf8(path)});
  } else if (second) {
    Report secondReport;
    RunOnPackage(*second, options, secondReport,
                 [&](ByteSource& source, PackageSummary& summary, const FileIdentity& packageFile) {
                   return ConvertOpenPackage(source, *second, packageFile, directory, tables, options, secondReport,
                                             summary);
                 });
    if (secondReport.packages.front().code != ResultCode::CannotOpen) {
      for (auto& error : secondReport.errors) report.errors.push_back(std::move(error));
      for (auto& warning : secondReport.warnings) report.warnings.push_back(std::move(warning));
      for (auto& written : secondReport.written) report.written.push_back(std::move(written));
      for (auto& removed : secondReport.removed) report.removed.push_back(std::move(removed));
      for (auto& recovered : secondReport.recovered) report.recovered.push_back(std::move(recovered));
      report.packages.push_back(std::move(secondReport.packages.front()));
    }
  }
  SettleCode(report);
  return report;
}

Report UnpackPackage(const fs::path& path, const std::optional<fs::path>& outputDirectory,
                     const EngineOptions& options) {
  Report report;
  RunOnPackage(path, options, report, [&](ByteSource& source, PackageSummary&, const FileIdentity& packageFile) {
    Diagnostics diagnostics;
    StagedOutputs outputs(PackageOnDisk(path), options.synchronous, packageFile);
    Status status = ExtractMembers(source, options.imageLimit, OutputDirectoryFor(path, outputDirectory),
                                   outputs, diagnostics);
    report.warnings = diagnostics.warnings();
    if (status.ok()) status = CheckCancelled(options, source.label());
    if (status.ok()) status = outputs.Commit(report.written);
    report.recovered = outputs.recovered();
    return status;
  });
  SettleCode(report);
  return report;
}

Report ListPackage(const fs::path& path, const ConvertOptions& tables, const EngineOptions& options) {
  Report report;
  RunOnPackage(path, options, report, [&](ByteSource& source, PackageSummary& summary, const FileIdentity&) {
    WalkedPackage package;
    Status status = WalkArchive(source, tables, options, package, WalkPurpose::List);
    summary.counters = package.diagnostics.counters();
    summary.members = std::move(package.members);
    report.warnings = package.diagnostics.warnings();
    return status;
  });
  SettleCode(report);
  return report;
}

std::string OutputBaseName(const fs::path& packageFileName) {
  return PathToUtf8(OutputPath({}, packageFileName, {}));
}

}  // namespace changetocon
