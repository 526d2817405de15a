#include "Printing.h"

#include <iostream>

#include "Messages.h"

namespace changetocon::cli {

namespace {

void PrintError(const std::string& file, const std::string& reason) {
  std::cerr << "changetocon: " << file << ": " << reason << '\n';
}

}  // namespace

int PrintDiagnostics(const std::string& package, const Report& report) {
  for (const Warning& warning : report.warnings)
    PrintError(warning.file.empty() ? package : warning.file, DescribeWarning(warning));
  for (const Problem& problem : report.errors) {
    // Output failures name the output in the reason; the line names the package.
    const std::string& file =
        problem.kind == ErrorKind::OutputFailed || problem.kind == ErrorKind::OutputIsPackage || problem.file.empty()
            ? package
            : problem.file;
    PrintError(file, DescribeProblem(problem));
  }
  return static_cast<int>(report.code);
}

std::string WrittenList(const Report& report) {
  if (report.written.empty()) return "nothing to write";
  std::string text = "wrote";
  for (const std::filesystem::path& path : report.written) text += " " + PathToUtf8(path);
  return text;
}

void PrintCounters(const PackageSummary& summary, std::ostream& out) {
  const ConversionCounters& c = summary.counters;
  out << PathToUtf8(summary.package) << ": " << c.rows << " rows, " << c.yarnRows
            << " rows with yarn carriers, " << c.parameterRecords << " parameter records, "
            << c.controlRecords << " control records, " << (c.dstProduced ? ".dst produced" : "no .dst")
            << '\n';
}

}  // namespace changetocon::cli
