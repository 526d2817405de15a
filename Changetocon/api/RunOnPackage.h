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

// Runs `work` on the opened package and adds its summary to `report`. A
// package that does not open, a failure of `work`, the caller stopping it,
// or memory running out on the way decides the package's result; this is
// the one place where running out of memory, or any other exception,
// becomes a result.
template <typename Work>
PackageSummary& RunOnPackage(const std::filesystem::path& path, const EngineOptions& options, Report& report, Work&& work) {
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
  } catch (const std::exception& fault) {
    // A fault of the tool ends this package alone; the writer has taken
    // back whatever it staged on the way out.
    Fail(report, summary, ResultCode::Failed,
         Problem{.kind = ErrorKind::Unexpected, .file = PathToUtf8(path), .osReason = fault.what()});
  } catch (...) {
    Fail(report, summary, ResultCode::Failed, Problem{.kind = ErrorKind::Unexpected, .file = PathToUtf8(path)});
  }
  return summary;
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
