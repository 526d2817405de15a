/*
 * Turns conversion reports into text for the user and the code they carry into an exit status.
 * Warnings and errors go to stderr, lines about written and removed files to stdout. Those stdout
 * lines are flushed as soon as they are printed, which keeps them in order with stderr and catches
 * a failed write early. The first such failure is kept in one variable shared by the whole
 * process, and the finishing call turns it into a message and a failing status, so that call
 * belongs after the last output.
 */
#include "Printing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <utility>

#include "Escape.h"
#include "Messages.h"
#include "frontend/WarningGroups.h"

namespace changetocon::cli {

namespace {

int standardOutputError = 0;  // the reason of the first failed write to stdout

void PrintError(const std::string& file, const std::string& reason) {
  std::cerr << "changetocon: " << QuoteName(file) << ": " << EscapeName(reason) << '\n';
}

}  // namespace

// `fault` must hold an exception, since rethrowing a null pointer is undefined. Rethrowing is the
// way to reach its text; for one not derived from std::exception the reason stays empty.
int ReportUnexpectedFault(std::exception_ptr fault) {
  std::string reason;
  try {
    std::rethrow_exception(std::move(fault));
  } catch (const std::exception& error) {
    reason = error.what();
  } catch (...) {
  }
  std::cerr << "changetocon: " << EscapeName(UnexpectedFault(reason)) << '\n';
  return static_cast<int>(ResultCode::Failed);
}

// Quiet wins when both flags are set.
WarningLines WarningLinesFor(bool quiet, bool verbose) {
  return quiet ? WarningLines::None : verbose ? WarningLines::Every : WarningLines::Grouped;
}

void PrintWarnings(const std::string& package, const Report& report, WarningLines lines) {
  // A warning names the package it is about: a "ppp" converted after the
  // package is a package of its own.
  const auto fileOf = [&package](const Warning& warning) { return warning.file.empty() ? package : warning.file; };
  switch (lines) {
    case WarningLines::None:
      return;
    case WarningLines::Every:
      for (const Warning& warning : report.warnings) PrintError(fileOf(warning), DescribeWarning(warning));
      return;
    case WarningLines::Grouped:
      // A group is printed under the file of its first warning.
      for (const frontend::WarningGroup& group : frontend::GroupWarnings(report.warnings))
        PrintError(fileOf(group.first), DescribeWarningGroup(group));
      return;
  }
}

// Warnings come before errors, and the status is the report's own code, even when no error line
// was printed.
int PrintDiagnostics(const std::string& package, const Report& report, WarningLines lines) {
  PrintWarnings(package, report, lines);
  return PrintErrors(package, report);
}

int PrintErrors(const std::string& package, const Report& report) {
  for (const Problem& problem : report.errors) {
    // Output failures name the output in the reason; the line names the package.
    const std::string& file =
        problem.kind == ErrorKind::OutputFailed || problem.kind == ErrorKind::OutputIsPackage ||
                problem.kind == ErrorKind::LinkInTheWay || problem.file.empty()
            ? package
            : problem.file;
    PrintError(file, DescribeProblem(problem));
  }
  return static_cast<int>(report.code);
}

void PrintWritten(const std::string& package, const Report& report, bool quiet) {
  // A failed report that still wrote files gets its line; only a failure with nothing written is
  // left to the errors.
  if (quiet || (report.written.empty() && !report.ok())) return;
  std::string text = QuoteName(package);
  text.append(report.written.empty() ? ": nothing to write" : ": wrote");
  for (const std::filesystem::path& path : report.written) text.append(" ").append(QuoteName(PathToUtf8(path)));
  // Before any error that follows it on stderr.
  std::cout << text << '\n';
  FlushStandardOutput();
}

// The text carries its own line end, so printing code adds none.
std::string RemovedLine(const std::string& package, const Report& report) {
  if (report.removed.empty()) return {};
  std::string text = QuoteName(package) + ": removed";
  for (const std::filesystem::path& path : report.removed) text.append(" ").append(QuoteName(PathToUtf8(path)));
  return text + '\n';
}

std::string RecoveredLines(const Report& report) {
  std::string text;
  for (const RecoveredSet& set : report.recovered)
    text += "changetocon: " + QuoteName(set.folder) + ": " + RecoveredSetText(set) + '\n';
  return text;
}

void PrintRemoved(const std::string& package, const Report& report, bool quiet) {
  if (quiet || report.removed.empty()) return;
  std::cout << RemovedLine(package, report);
  FlushStandardOutput();
}

void PrintRecovered(const Report& report, bool quiet) {
  if (!quiet) std::cerr << RecoveredLines(report);
}

// The stream may hand its bytes to stdio's buffer, so both are flushed, the stream first. A
// failure with no errno is stored as EIO, because 0 stands for no failure; later failures do not
// replace the first.
void FlushStandardOutput() {
  std::cout.flush();
  std::fflush(stdout);
  // Right after the write that failed, errno still tells why.
  if ((!std::cout || std::ferror(stdout) != 0) && standardOutputError == 0) standardOutputError = errno != 0 ? errno : EIO;
}

int FinishStandardOutput(int status) {
  // Clears a stale errno, which the flush could otherwise record as the reason for a failure.
  errno = 0;
  FlushStandardOutput();
  if (standardOutputError == 0) return status;
  const int error = standardOutputError;
  std::cerr << "changetocon: write error" << (error != 0 ? ": " + OsErrorText(error) : std::string()) << '\n';
  // Raises a lower status to Failed but keeps a higher one: 0 becomes 2, while 64 stays 64.
  return std::max(status, static_cast<int>(ResultCode::Failed));
}

// Does not flush `out`; on stdout, a failed write shows at the next flush.
void PrintCounters(const PackageSummary& summary, std::ostream& out) {
  const ConversionCounters& c = summary.counters;
  out << QuoteName(PathToUtf8(summary.package)) << ": " << c.rows << " rows, " << c.yarnRows
      << " rows with yarn carriers, " << c.parameterRecords << " parameter records, " << c.controlRecords
      << " control records, " << (c.dstProduced ? ".dst produced" : "no .dst") << '\n';
}

}  // namespace changetocon::cli
