/*
 * Runs convert, unpack and list on a package given as a path or as bytes in memory, with results
 * going to a folder or into the report. The public functions that take a package share one shape:
 * make an empty Report, hand a callback to RunOnPackage or RunOnMemory, then finish with
 * SettleCode. The callback receives an opened ByteSource and passes it to a helper of the unnamed
 * namespace, which fills the report and returns a Status. Convert and list go through Walk, while
 * unpack leaves the summary's members and counters alone. Folder outputs are staged first and put
 * in place by Commit, after a last cancellation check.
 */
#include "Changetocon/api/Changetocon.h"

#include "Changetocon/read/ByteSource.h"
#include "Changetocon/pipeline/ExtractMembers.h"
#include "Changetocon/write/OutputNames.h"
#include "Changetocon/write/OutputWriter.h"
#include "Changetocon/pipeline/SecondPackage.h"
#include "Changetocon/pipeline/StageOutputs.h"
#include "Changetocon/pipeline/UnpackBuffers.h"
#include "Changetocon/read/WatchedSource.h"
#include "Changetocon/pipeline/WalkArchive.h"
#include "Changetocon/api/RunOnPackage.h"

namespace changetocon {

namespace fs = std::filesystem;

namespace {

// The callback is optional, so it is tested before the call. It runs synchronously: the work goes
// on when it returns.
void Progress(const EngineOptions& options, ProgressEvent event, const fs::path& package) {
  if (options.progress) options.progress(event, package);
}

// The standard input has no folder: its outputs go into the current one
// when the caller names none.
fs::path OutputDirectoryFor(const fs::path& package, const std::optional<fs::path>& outputDirectory) {
  // parent_path() of a bare name is empty, so "abc.001" and "-" both give the empty path, while
  // "in/abc.001" gives "in". A directory the caller names wins, even an empty one.
  return outputDirectory ? *outputDirectory : package.parent_path();
}

// The package's name on disk, which no output may take; the standard input
// has none ("-" would be taken for a file of that name), and its identity
// still guards the file redirected to it.
fs::path PackageOnDisk(const fs::path& package) { return IsStandardInput(package) ? fs::path() : package; }

// The name a package in memory goes by: its file name, without a folder.
fs::path MemoryPackageName(const PackageInMemory& package) {
  // "in/abc.001" becomes "abc.001". An empty path, or one ending in a separator, has an empty file
  // name and takes the default below.
  const fs::path name = package.name.filename();
  return name.empty() ? fs::path("memory.001") : name;
}

// RunOnPackage for a package in memory, which always opens and has no file
// on disk that an output must spare.
template <typename Work>
PackageSummary& RunOnMemory(const PackageInMemory& package, const EngineOptions& options, Report& report,
                            Work&& work) {
  const fs::path name = MemoryPackageName(package);
  // Both sources live inside the callback, so they are built and destroyed within the guarded
  // call. WatchedSource is built on the MemorySource, so it is declared second and destroyed
  // first. The bytes are a span: the caller must keep them alive until the call returns.
  return RunGuarded(name, report, [&](PackageSummary& summary) {
    MemorySource memory(package.bytes, PathToUtf8(name));
    WatchedSource source(memory, options);
    Settle(report, summary, work(source, summary, FileIdentity{}));
  });
}

// Walks and converts the package; its counters, members and warnings go
// into the report whether or not it succeeds.
Status Walk(ByteSource& source, const ConvertOptions& tables, const EngineOptions& options, Report& report,
            PackageSummary& summary, WalkedPackage& package, WalkPurpose purpose = WalkPurpose::Convert) {
  // The status is held rather than returned at once, so the lines below also run after a failed
  // walk and the report keeps what was found before the failure.
  Status status = WalkArchive(source, tables, options, package, purpose);
  summary.counters = package.diagnostics.counters();
  // Moved, not copied: from here on the members are read from the summary. The package's slots are
  // left in place for the caller to write out.
  summary.members = std::move(package.members);
  report.warnings.insert(report.warnings.end(), package.diagnostics.warnings().begin(),
                         package.diagnostics.warnings().end());
  return status;
}

// `onDisk` is the package's file, which no output may replace (empty for
// none); `fileName` names the outputs.
Status ConvertOpenPackage(ByteSource& source, const fs::path& onDisk, const fs::path& fileName,
                          const FileIdentity& packageFile, const fs::path& directory, const ConvertOptions& tables,
                          const EngineOptions& options, Report& report, PackageSummary& summary) {
  // Declared before the staged outputs, so it is destroyed after them and its slots outlive the
  // staging.
  WalkedPackage package;
  Status status = Walk(source, tables, options, report, summary, package);
  if (!status.ok()) return status;
  // Made after the walk has succeeded: a package that fails to convert returns before anything is
  // staged.
  StagedOutputs outputs(onDisk, options.synchronous, packageFile);
  std::vector<fs::path> written;
  std::vector<fs::path> removed;
  // Each step runs only when the one before it succeeded. The cancellation check sits between
  // staging and Commit, the last point in this function where a stop still prevents the commit.
  status = StageOutputs(package.slots, directory, fileName, outputs);
  if (status.ok()) status = CheckCancelled(options, source.label());
  if (status.ok()) status = outputs.Commit(written, removed);
  // What a dead run left is settled even when this package then fails.
  report.recovered.insert(report.recovered.end(), outputs.recovered().begin(), outputs.recovered().end());
  if (!status.ok()) return status;
  // From here on the commit has succeeded. The lists are appended, so entries already in the
  // report keep their place.
  report.written.insert(report.written.end(), written.begin(), written.end());
  report.removed.insert(report.removed.end(), removed.begin(), removed.end());
  return status;
}

// The filled slots, in output order, as the buffers of the report.
Status ConvertIntoBuffers(ByteSource& source, const fs::path& fileName, const ConvertOptions& tables,
                          const EngineOptions& options, Report& report, PackageSummary& summary) {
  WalkedPackage package;
  Status status = Walk(source, tables, options, report, summary, package);
  // There is nothing to commit here, so a stop is looked for before the copying starts.
  if (status.ok()) status = CheckCancelled(options, source.label());
  if (!status.ok()) return status;
  std::vector<OutputBuffer> buffers;
  for (Slot slot : kOutputOrder) {
    const MemberSlot& member = package.slots[slot];
    // An unfilled slot makes no buffer: the list may be shorter than kOutputOrder, but the
    // relative order holds.
    if (!member.filled) continue;
    // With an empty directory OutputPath gives a bare file name, "abc.con" for "abc.001". The
    // bytes are copied, so the buffer stays valid once `package` is gone.
    buffers.push_back(OutputBuffer{.name = PathToUtf8(OutputPath({}, fileName, OutputExtension(slot))),
                                   .bytes = std::vector<std::uint8_t>(member.data.begin(), member.data.end())});
  }
  // Set in one step when the list is complete; the earlier return leaves the report's buffers as
  // they were.
  report.buffers = std::move(buffers);
  return status;
}

// Unpacks into `directory`: the members, then the tar copy.
Status UnpackOpenPackage(ByteSource& source, const fs::path& onDisk, const FileIdentity& packageFile,
                         const fs::path& directory, const EngineOptions& options, Report& report) {
  Diagnostics diagnostics;
  StagedOutputs outputs(onDisk, options.synchronous, packageFile);
  // No walk comes first: ExtractMembers gets the source and the staged outputs together. A failure
  // in it, or a stop right after it, skips Commit.
  Status status = ExtractMembers(source, options.imageLimit, directory, outputs, diagnostics);
  // Assigned, which replaces the list, where Walk appends: an unpack handles a single package. It
  // comes before the status is tested, so a failed unpack still reports its warnings.
  report.warnings = diagnostics.warnings();
  if (status.ok()) status = CheckCancelled(options, source.label());
  if (status.ok()) status = outputs.Commit(report.written);
  report.recovered = outputs.recovered();
  return status;
}

Status UnpackIntoReport(ByteSource& source, const EngineOptions& options, Report& report) {
  Diagnostics diagnostics;
  std::vector<UnpackedFile> files;
  // Unpacked into a local list first, so a failure or a stop returns without adding a buffer to
  // the report.
  Status status = UnpackIntoBuffers(source, options.imageLimit, files, diagnostics);
  report.warnings = diagnostics.warnings();
  if (status.ok()) status = CheckCancelled(options, source.label());
  if (!status.ok()) return status;
  // Names and bytes are moved out of `files`, which is not read again.
  for (UnpackedFile& file : files) {
    report.buffers.push_back(OutputBuffer{.name = std::move(file.name), .bytes = std::move(file.bytes)});
  }
  return status;
}

Status ListOpenPackage(ByteSource& source, const ConvertOptions& tables, const EngineOptions& options,
                       Report& report, PackageSummary& summary) {
  WalkedPackage package;
  // The walked package ends with this function; what a listing keeps is what Walk put into the
  // summary and the warnings.
  return Walk(source, tables, options, report, summary, package, WalkPurpose::List);
}

}  // namespace

// Progress reports Started, then Opened from inside the callback or CannotOpen after it. Failure
// of the first package does not end the call: unless the code is Cancelled, the second package is
// still looked for.
Report ConvertPackage(const fs::path& path, const std::optional<fs::path>& outputDirectory,
                      const ConvertOptions& tables, const EngineOptions& options) {
  Report report;
  // Worked out once and used for both packages, so the second one's outputs land beside the first
  // one's.
  const fs::path directory = OutputDirectoryFor(path, outputDirectory);
  Progress(options, ProgressEvent::Started, path);
  // The code is taken by value, because a later push_back on report.packages may move the
  // summaries and leave a reference to one dangling.
  const ResultCode firstCode =
      RunOnPackage(path, options, report,
                   [&](ByteSource& source, PackageSummary& summary, const FileIdentity& packageFile) {
                     Progress(options, ProgressEvent::Opened, path);
                     return ConvertOpenPackage(source, PackageOnDisk(path), PackageFileName(path), packageFile,
                                               directory, tables, options, report, summary);
                   })
          .code;
  if (firstCode == ResultCode::CannotOpen) Progress(options, ProgressEvent::CannotOpen, path);

  // The second package is converted when it opens; one that cannot be
  // opened is passed over without a word, and nothing follows a package
  // the caller stopped.
  const std::optional<fs::path> second =
      firstCode == ResultCode::Cancelled ? std::nullopt : SecondPackageBeside(path);
  // Both packages write into the same directory, so equal base names would collide: "ppp.001" and
  // "ppp" both give "ppp.con". The second is then left alone and the warning names both files.
  if (second && SecondPackageWritesTheSameFiles(path, directory)) {
    report.warnings.push_back(Warning{.kind = WarningKind::SecondPackageSkipped,
                                      .file = PathToUtf8(*second),
                                      .other = PathToUtf8(path)});
  } else if (second) {
    // A report of its own lets the whole attempt be dropped when the second package turns out not
    // to open. Its callback sends no progress events.
    Report secondReport;
    RunOnPackage(*second, options, secondReport,
                 [&](ByteSource& source, PackageSummary& summary, const FileIdentity& packageFile) {
                   return ConvertOpenPackage(source, PackageOnDisk(*second), PackageFileName(*second), packageFile,
                                             directory, tables, options, secondReport, summary);
                 });
    // Any other result, failure included, is merged. The second package's entries go after the
    // first's, which keeps an error of the first package at the front, where it decides the code.
    if (secondReport.packages.front().code != ResultCode::CannotOpen) {
      for (auto& error : secondReport.errors) report.errors.push_back(std::move(error));
      for (auto& warning : secondReport.warnings) report.warnings.push_back(std::move(warning));
      for (auto& written : secondReport.written) report.written.push_back(std::move(written));
      for (auto& removed : secondReport.removed) report.removed.push_back(std::move(removed));
      for (auto& recovered : secondReport.recovered) report.recovered.push_back(std::move(recovered));
      report.packages.push_back(std::move(secondReport.packages.front()));
    }
  }
  // Must follow the merge, so that it sees the errors of both packages.
  SettleCode(report);
  return report;
}

// Sends no progress events and looks for no second package. The callback ignores the summary,
// since unpacking collects no members or counters.
Report UnpackPackage(const fs::path& path, const std::optional<fs::path>& outputDirectory,
                     const EngineOptions& options) {
  Report report;
  RunOnPackage(path, options, report, [&](ByteSource& source, PackageSummary&, const FileIdentity& packageFile) {
    return UnpackOpenPackage(source, PackageOnDisk(path), packageFile, OutputDirectoryFor(path, outputDirectory),
                             options, report);
  });
  SettleCode(report);
  return report;
}

Report ListPackage(const fs::path& path, const ConvertOptions& tables, const EngineOptions& options) {
  Report report;
  // The file's identity goes unused because a listing writes no output that could replace the
  // package.
  RunOnPackage(path, options, report, [&](ByteSource& source, PackageSummary& summary, const FileIdentity&) {
    return ListOpenPackage(source, tables, options, report, summary);
  });
  SettleCode(report);
  return report;
}

// There is no CannotOpen event, since bytes in memory need no opening. The empty path and empty
// identity passed below tell the staging that no file on disk has to be spared.
Report ConvertPackage(const PackageInMemory& package, const std::optional<fs::path>& outputDirectory,
                      const ConvertOptions& tables, const EngineOptions& options) {
  Report report;
  const fs::path name = MemoryPackageName(package);
  Progress(options, ProgressEvent::Started, name);
  RunOnMemory(package, options, report, [&](ByteSource& source, PackageSummary& summary, const FileIdentity&) {
    Progress(options, ProgressEvent::Opened, name);
    return ConvertOpenPackage(source, {}, name, {}, outputDirectory.value_or(fs::path()), tables, options, report,
                              summary);
  });
  SettleCode(report);
  return report;
}

Report UnpackPackage(const PackageInMemory& package, const std::optional<fs::path>& outputDirectory,
                     const EngineOptions& options) {
  Report report;
  // Without a directory the empty path is used, which stands for the current folder.
  RunOnMemory(package, options, report, [&](ByteSource& source, PackageSummary&, const FileIdentity&) {
    return UnpackOpenPackage(source, {}, {}, outputDirectory.value_or(fs::path()), options, report);
  });
  SettleCode(report);
  return report;
}

Report ListPackage(const PackageInMemory& package, const ConvertOptions& tables, const EngineOptions& options) {
  Report report;
  RunOnMemory(package, options, report, [&](ByteSource& source, PackageSummary& summary, const FileIdentity&) {
    return ListOpenPackage(source, tables, options, report, summary);
  });
  SettleCode(report);
  return report;
}

// Sends the same progress events as a conversion into a folder, but needs no file identity, as
// nothing is written that could replace the package.
Report ConvertPackageToBuffers(const fs::path& path, const ConvertOptions& tables, const EngineOptions& options) {
  Report report;
  Progress(options, ProgressEvent::Started, path);
  const ResultCode code =
      RunOnPackage(path, options, report, [&](ByteSource& source, PackageSummary& summary, const FileIdentity&) {
        Progress(options, ProgressEvent::Opened, path);
        return ConvertIntoBuffers(source, PackageFileName(path), tables, options, report, summary);
      }).code;
  if (code == ResultCode::CannotOpen) Progress(options, ProgressEvent::CannotOpen, path);
  SettleCode(report);
  return report;
}

Report ConvertPackageToBuffers(const PackageInMemory& package, const ConvertOptions& tables,
                               const EngineOptions& options) {
  Report report;
  // RunOnMemory derives the same name again for its summary, so events, outputs and report agree.
  const fs::path name = MemoryPackageName(package);
  Progress(options, ProgressEvent::Started, name);
  RunOnMemory(package, options, report, [&](ByteSource& source, PackageSummary& summary, const FileIdentity&) {
    Progress(options, ProgressEvent::Opened, name);
    return ConvertIntoBuffers(source, name, tables, options, report, summary);
  });
  SettleCode(report);
  return report;
}

Report UnpackPackageToBuffers(const fs::path& path, const EngineOptions& options) {
  Report report;
  RunOnPackage(path, options, report, [&](ByteSource& source, PackageSummary&, const FileIdentity&) {
    // The package's own name plays no part here: buffers are named after the archive members.
    return UnpackIntoReport(source, options, report);
  });
  SettleCode(report);
  return report;
}

Report UnpackPackageToBuffers(const PackageInMemory& package, const EngineOptions& options) {
  Report report;
  RunOnMemory(package, options, report, [&](ByteSource& source, PackageSummary&, const FileIdentity&) {
    return UnpackIntoReport(source, options, report);
  });
  SettleCode(report);
  return report;
}

// An empty directory and an empty extension leave just the base: "abc.001" gives "abc".
std::string OutputBaseName(const fs::path& packageFileName) {
  return PathToUtf8(OutputPath({}, packageFileName, {}));
}

}  // namespace changetocon
