// changetocon: convert, unpack and list knitting-program packages.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Changetocon/pipeline/Changetocon.h"
#include "Changetocon/pipeline/NativeFile.h"
#include "cli/Messages.h"

namespace fs = std::filesystem;
using namespace changetocon;

namespace {

constexpr int kUsageError = 64;  // EX_USAGE

struct Options {
  std::vector<std::string> packages;
  std::optional<std::string> outputDirectory;
  bool noStitch = false;
  bool noSpeed = false;
  bool verbose = false;
  bool quiet = false;
  std::uint64_t imageLimit = kDefaultImageLimit;
};

fs::path NativePath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

void PrintError(const std::string& file, const std::string& reason) {
  std::cerr << "changetocon: " << file << ": " << reason << '\n';
}

// Errors and warnings of one report on stderr; returns the report's code.
int PrintDiagnostics(const std::string& package, const Report& report) {
  for (const Warning& warning : report.warnings)
    PrintError(warning.file.empty() ? package : warning.file, cli::DescribeWarning(warning));
  for (const Problem& problem : report.errors) {
    // Output failures name the output in the reason; the line names the package.
    const std::string& file =
        problem.kind == ErrorKind::OutputFailed || problem.kind == ErrorKind::OutputIsPackage || problem.file.empty()
            ? package
            : problem.file;
    PrintError(file, cli::DescribeProblem(problem));
  }
  return static_cast<int>(report.code);
}

std::string WrittenList(const Report& report) {
  if (report.written.empty()) return "nothing to write";
  std::string text = "wrote";
  for (const fs::path& path : report.written) text += " " + PathToUtf8(path);
  return text;
}

void PrintCounters(const PackageSummary& summary) {
  const ConversionCounters& c = summary.counters;
  std::cout << PathToUtf8(summary.package) << ": " << c.rows << " rows, " << c.yarnRows
            << " rows with yarn carriers, " << c.parameterRecords << " parameter records, "
            << c.controlRecords << " control records, " << (c.dstProduced ? ".dst produced" : "no .dst")
            << '\n';
}

EngineOptions MakeEngineOptions(const Options& options) {
  EngineOptions engine;
  engine.imageLimit = options.imageLimit;
  if (options.verbose) engine.progress = [](std::string_view line) { std::cout << line << std::flush; };
  return engine;
}

std::optional<fs::path> OutputDirectory(const Options& options) {
  if (!options.outputDirectory) return std::nullopt;
  return NativePath(*options.outputDirectory);
}

int RunConvert(const Options& options) {
  int flags = kDefaultFlags;
  if (options.noStitch) flags &= ~OUT_STITCH;
  if (options.noSpeed) flags &= ~OUT_SPEED;
  const EngineOptions engine = MakeEngineOptions(options);
  int status = 0;
  for (const std::string& package : options.packages) {
    const Report report = ConvertPackage(NativePath(package), OutputDirectory(options), flags, engine);
    status = std::max(status, PrintDiagnostics(package, report));
    if (options.verbose)
      for (const PackageSummary& summary : report.packages) PrintCounters(summary);
    if (report.ok() && !options.quiet) std::cout << package << ": " << WrittenList(report) << '\n';
  }
  return status;
}

int RunUnpack(const Options& options) {
  const EngineOptions engine = MakeEngineOptions(options);
  int status = 0;
  for (const std::string& package : options.packages) {
    const Report report = UnpackPackage(NativePath(package), OutputDirectory(options), engine);
    status = std::max(status, PrintDiagnostics(package, report));
    if (report.ok() && !options.quiet) std::cout << package << ": " << WrittenList(report) << '\n';
  }
  return status;
}

int RunList(const Options& options) {
  const EngineOptions engine = MakeEngineOptions(options);
  int status = 0;
  for (const std::string& package : options.packages) {
    const Listing listing = ListPackage(NativePath(package), kDefaultFlags, engine);
    const std::string base = OutputBaseName(NativePath(package).filename());
    std::cout << package << ":\n";
    for (const MemberListing& member : listing.members) {
      std::cout << "  " << member.name << "  " << member.size << "  ";
      if (!member.outputExtension) {
        std::cout << "ignored\n";
      } else if (member.duplicate) {
        std::cout << cli::KindLabel(*member.outputExtension) << ", second of its kind: ignored\n";
      } else {
        std::cout << cli::KindLabel(*member.outputExtension) << " -> " << base << *member.outputExtension
                  << '\n';
      }
    }
    if (listing.report.ok())
      for (const PackageSummary& summary : listing.report.packages) PrintCounters(summary);
    status = std::max(status, PrintDiagnostics(package, listing.report));
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"changetocon: converts knitting-program packages (.001) into their target files"};
  app.set_version_flag("--version", std::string("changetocon ") + CHANGETOCON_VERSION);
  app.require_subcommand(1);
  Options options;

  auto addCommon = [&options](CLI::App* command) {
    command->add_option("PACKAGE", options.packages, "package files (.001)")->required();
    command->add_flag("-v,--verbose", options.verbose, "print progress lines and per-package counts");
    command->add_flag("-q,--quiet", options.quiet, "print nothing on success");
    command->add_option("--image-limit", options.imageLimit,
                        "largest decompressed archive accepted, in bytes (suffixes K, M, G)")
        ->transform(CLI::AsSizeValue(false));
  };

  CLI::App* convert = app.add_subcommand("convert", "convert packages into .con, .dat, ... files");
  convert->add_flag("--no-stitch", options.noStitch, "write KNIT_DUMU_PARA.p unconverted as .stp");
  convert->add_flag("--no-speed", options.noSpeed, "write KNIT_SPEED_PARA.p unconverted as .spd");
  convert->add_option("-o,--output-dir", options.outputDirectory, "write the outputs into DIR");
  addCommon(convert);

  CLI::App* unpack = app.add_subcommand("unpack", "write every member and KnitCA1.tar");
  unpack->add_option("-o,--output-dir", options.outputDirectory, "write the files into DIR");
  addCommon(unpack);

  CLI::App* list = app.add_subcommand("list", "show each member and what it is taken as");
  addCommon(list);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : kUsageError;
  }
  if (options.verbose && options.quiet) {
    std::cerr << "changetocon: --verbose and --quiet exclude each other\n";
    return kUsageError;
  }
  if (*convert) return RunConvert(options);
  if (*unpack) return RunUnpack(options);
  return RunList(options);
}
