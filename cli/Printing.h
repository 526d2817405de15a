// What the commands print: results on stdout, `changetocon: FILE: reason`
// lines on stderr.
#pragma once

#include <ostream>
#include <string>

#include "Changetocon/api/Changetocon.h"

namespace changetocon::cli {

// Errors and warnings of one report on stderr; returns the report's code.
int PrintDiagnostics(const std::string& package, const Report& report);
// "wrote a.con a.dat ..." or "nothing to write".
std::string WrittenList(const Report& report);
// The row-table counts of one package: results on stdout for list, progress
// on stderr for --verbose.
void PrintCounters(const PackageSummary& summary, std::ostream& out);

}  // namespace changetocon::cli
