// What the commands print: results on stdout, `changetocon: FILE: reason`
// lines on stderr.
#pragma once

#include <exception>
#include <ostream>
#include <string>
#include <string_view>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::cli {

// How warnings are told on stderr: none (-q, as gzip -q has it), each on a
// line of its own (-v), or else alike warnings over many rows of a member
// as one line (frontend/WarningGroups.h).
enum class WarningLines { None, Grouped, Every };
WarningLines WarningLinesFor(bool quiet, bool verbose);

// Errors and warnings of one report on stderr; returns the report's code.
int PrintDiagnostics(const std::string& package, const Report& report, WarningLines lines);
void PrintWarnings(const std::string& package, const Report& report, WarningLines lines);
int PrintErrors(const std::string& package, const Report& report);
// "PACKAGE: wrote a.con a.dat ..." on stdout when anything was written (a
// failed "ppp" after its package included), "PACKAGE: nothing to write"
// when nothing was and nothing failed; nothing with `quiet`.
void PrintWritten(const std::string& package, const Report& report, bool quiet);
// "PACKAGE: removed a.dst" on stdout, in the style of the "wrote" line, for
// outputs of an earlier conversion that belong to the package's set and were
// removed because this conversion does not make them; nothing when none or
// with `quiet`.
void PrintRemoved(const std::string& package, const Report& report, bool quiet);
// "changetocon: FOLDER: completed the set of an interrupted run (3 files)"
// on stderr, a line for each set a killed run left that the call settled;
// nothing with `quiet`.
void PrintRecovered(const Report& report, bool quiet);
// The lines themselves, with their line ends; empty when there is none.
std::string RemovedLine(const std::string& package, const Report& report);
std::string RecoveredLines(const Report& report);
// "changetocon: unexpected fault ...: REASON" on stderr for an exception
// that ended a command; returns the exit status of a failure (2).
int ReportUnexpectedFault(std::exception_ptr fault);
// Flushes stdout, noting why when a write to it failed.
void FlushStandardOutput();
// Flushes stdout; on a write error prints "changetocon: write error: ..."
// and returns 2, as GNU tools do at exit. Else returns `status`.
int FinishStandardOutput(int status);
// The row-table counts of one package: results on stdout for list, progress
// on stderr for --verbose.
void PrintCounters(const PackageSummary& summary, std::ostream& out);

}  // namespace changetocon::cli
