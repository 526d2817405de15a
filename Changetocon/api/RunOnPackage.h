// The frame of every command on one package: open it, run the work, and
// turn a failure, a stop or memory running out into the package's result.
// Inside the API only.
#pragma once

#include <filesystem>
#include <exception>
#include <new>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/read/ByteSource.h"
#include "Changetocon/read/WatchedSource.h"

namespace changetocon {

inline void Fail(Report& report, PackageSummary& summary, ResultCode code, Problem problem) {
  summary.code = code;
  report.errors.push_back(std::move(problem));
}

// Ends `summary` by `status`: a failure of the work, or the caller stopping it.
inline void Settle(Report& report, PackageSummary& summary, Status status) {
  if (status.ok()) return;
  const ResultCode code = status.problem().kind == ErrorKind::Cancelled ? ResultCode::Cancelled : ResultCode::Failed;
  Fail(report, summary, code, std::move(status.problem()));
}

// Adds the summary of the package `name` to `report` and runs `body` on
// it; memory running out, or any other exception, fails that package alone
// (the writer has taken back whatever it staged on the way out). The one
// place where an exception becomes a result.
template <typename Body>
PackageSummary& RunGuarded(const std::filesystem::path& name, Report& report, Body&& body) {
  PackageSummary& summary = report.packages.emplace_back(PackageSummary{.package = name});
  try {
    body(summary);
  } catch (const std::bad_alloc&) {
    Fail(report, summary, ResultCode::Failed, Problem{.kind = ErrorKind::OutOfMemory, .file = PathToUtf8(name)});
  } catch (const std::exception& fault) {
    Fail(report, summary, ResultCode::Failed,
         Problem{.kind = ErrorKind::Unexpected, .file = PathToUtf8(name), .osReason = fault.what()});
  } catch (...) {
    Fail(report, summary, ResultCode::Failed, Problem{.kind = ErrorKind::Unexpected, .file = PathToUtf8(name)});
  }
  return summary;
}

// Runs `work` on the opened package and adds its summary to `report`: a
// package that does not open, a failure of `work` or the caller stopping
// it decides the package's result.
template <typename Work>
PackageSummary& RunOnPackage(const std::filesystem::path& path, const EngineOptions& options, Report& report, Work&& work) {
  return RunGuarded(path, report, [&](PackageSummary& summary) {
    FileSource file(path);
    WatchedSource source(file, options);
    if (!file.is_open()) {
      Fail(report, summary, ResultCode::CannotOpen, file.problem());
    } else {
      Settle(report, summary, work(source, summary, file.identity()));
    }
  });
}

// The first package that failed decides the report's result.
inline void SettleCode(Report& report) {
  for (const PackageSummary& summary : report.packages) {
    if (summary.code != ResultCode::Success) {
      report.code = summary.code;
      return;
    }
  }
}

}  // namespace changetocon
