#include "Changetocon/api/Changetocon.h"

#include <new>

#include "Changetocon/pipeline/ByteSource.h"
#include "Changetocon/pipeline/ExtractMembers.h"
#include "Changetocon/pipeline/OutputWriter.h"
#include "Changetocon/pipeline/WalkArchive.h"

namespace changetocon {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSecondPackageName = "ppp";

void Progress(const EngineOptions& options, std::string_view line) {
  if (options.progress) options.progress(line);
}

fs::path OutputDirectoryFor(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  return outputDirectory ? *outputDirectory : package.parent_path();
}

Problem OutOfMemory(const fs::path& package) {
  return Problem{ErrorKind::OutOfMemory, PathToUtf8(package), {}, 0, {}, {}};
}

void Fail(Report& report, PackageSummary& summary, ResultCode code, Problem problem) {
  summary.code = code;
  report.errors.push_back(std::move(problem));
}

// Converts one package file whose source is already open.
PackageSummary ConvertOpenPackage(FileSource& source, const fs::path& path, const fs::path& directory,
                                  int flags, const EngineOptions& options, Report& report) {
  PackageSummary summary{path, ResultCode::Success, {}};
  try {
    WalkedPackage package;
    Status status = WalkArchive(source, flags, options, package);
    summary.counters = package.diagnostics.counters();
    report.warnings.insert(report.warnings.end(), package.diagnostics.warnings().begin(),
                           package.diagnostics.warnings().end());
    if (status.ok()) {
      StagedOutputs outputs(path);
      status = StageOutputs(package.slots, directory, path.filename(), outputs);
      if (status.ok()) status = outputs.Commit(report.written);
    }
    if (!status.ok()) Fail(report, summary, ResultCode::Failed, std::move(status.problem()));
  } catch (const std::bad_alloc&) {
    Fail(report, summary, ResultCode::Failed, OutOfMemory(path));
  }
  return summary;
}

}  // namespace

Report ConvertPackage(const fs::path& path, const std::optional<fs::path>& outputDirectory, int flags,
                      const EngineOptions& options) {
  Report report;
  const fs::path directory = OutputDirectoryFor(path, outputDirectory);
  Progress(options, "Start\n");
  {
    FileSource source(path);
    if (source.is_open()) {
      Progress(options, "inti\n");
      report.packages.push_back(ConvertOpenPackage(source, path, directory, flags, options, report));
    } else {
      Progress(options, "can't open file\n");
      report.packages.push_back(PackageSummary{path, ResultCode::CannotOpen, {}});
      report.errors.push_back(source.problem());
    }
  }

  // A file named "ppp" beside the package is converted after it, as a second package.
  const fs::path second = path.parent_path() / fs::path(kSecondPackageName);
  std::error_code error;
  if (fs::is_regular_file(second, error) && !SameDirectoryEntry(second, path)) {
    FileSource source(second);
    if (source.is_open())
      report.packages.push_back(ConvertOpenPackage(source, second, directory, flags, options, report));
  }

  // The chosen package's own failure comes first, then the second package's.
  for (const PackageSummary& summary : report.packages) {
    if (summary.code != ResultCode::Success) {
      report.code = summary.code;
      break;
    }
  }
  return report;
}

namespace {

// Runs `work` on the opened package as the only package of `report`; a
// package that does not open, or a failure of `work`, decides the result.
template <typename Work>
void RunOnPackage(const fs::path& path, Report& report, Work&& work) {
  PackageSummary summary{path, ResultCode::Success, {}};
  try {
    FileSource source(path);
    if (!source.is_open()) {
      Fail(report, summary, ResultCode::CannotOpen, source.problem());
    } else if (Status status = work(source, summary); !status.ok()) {
      Fail(report, summary, ResultCode::Failed, std::move(status.problem()));
    }
  } catch (const std::bad_alloc&) {
    Fail(report, summary, ResultCode::Failed, OutOfMemory(path));
  }
  report.code = summary.code;
  report.packages.push_back(summary);
}

}  // namespace

Report UnpackPackage(const fs::path& path, const std::optional<fs::path>& outputDirectory,
                     const EngineOptions& options) {
  Report report;
  RunOnPackage(path, report, [&](FileSource& source, PackageSummary&) {
    Diagnostics diagnostics;
    StagedOutputs outputs(path);
    Status status = ExtractMembers(source, options.imageLimit, OutputDirectoryFor(path, outputDirectory),
                                   outputs, diagnostics);
    report.warnings = diagnostics.warnings();
    if (status.ok()) status = outputs.Commit(report.written);
    return status;
  });
  return report;
}

Listing ListPackage(const fs::path& path, int flags, const EngineOptions& options) {
  Listing listing;
  RunOnPackage(path, listing.report, [&](FileSource& source, PackageSummary& summary) {
    WalkedPackage package;
    Status status = WalkArchive(source, flags, options, package);
    summary.counters = package.diagnostics.counters();
    listing.report.warnings = package.diagnostics.warnings();
    listing.members = std::move(package.members);
    return status;
  });
  return listing;
}

std::string OutputBaseName(const fs::path& packageFileName) {
  return PathToUtf8(OutputPath({}, packageFileName, {}));
}

}  // namespace changetocon
