// changetocon: convert, unpack and list knitting-program packages.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Changetocon/api/Changetocon.h"
#include "BatchRunner.h"
#include "Messages.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX  // keep std::max usable
#endif
#include <windows.h>
#include <shellapi.h>
#endif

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
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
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

// An output directory as a key: its canonical form, where it has one.
fs::path DirectoryKey(const fs::path& directory) {
  std::error_code error;
  fs::path key = fs::weakly_canonical(directory.empty() ? fs::path(".") : directory, error);
  return error ? directory : key;
}

// Where a package's outputs go, as a key that names one set of files.
fs::path OutputKey(const fs::path& directoryKey, const fs::path& base) {
  fs::path key = directoryKey / base;
#ifdef _WIN32
  // Windows' names ignore case: "ABC.con" and "abc.con" are one file.
  fs::path::string_type text = key.native();
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  key = fs::path(text);
#endif
  return key;
}

// Packages that write the same files (the same package twice, "abc.001" and
// "abc.002" into one directory, or packages beside a file "ppp", which each
// of them converts into their output directory) form one chain: they
// convert one after the other, in input order, so the last one wins as it
// would without -j, and no two replace one file at once.
std::vector<std::vector<std::size_t>> OutputChains(const Options& options) {
  const std::size_t count = options.packages.size();
  std::vector<std::size_t> parent(count);
  for (std::size_t i = 0; i < count; ++i) parent[i] = i;
  auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  std::map<fs::path, std::size_t> firstWriter;
  auto claim = [&](const fs::path& key, std::size_t i) {
    const auto [found, added] = firstWriter.emplace(key, i);
    if (!added) parent[root(i)] = root(found->second);
  };
  // A batch usually shares one or two directories: each is looked at once.
  std::map<fs::path, fs::path> directoryKeys;
  auto directoryKey = [&directoryKeys](const fs::path& directory) -> const fs::path& {
    const auto [found, added] = directoryKeys.try_emplace(directory);
    if (added) found->second = DirectoryKey(directory);
    return found->second;
  };
  std::map<fs::path, bool> pppBeside;
  auto holdsPpp = [&pppBeside](const fs::path& directory) {
    const auto [found, added] = pppBeside.try_emplace(directory, false);
    std::error_code error;
    if (added) found->second = fs::is_regular_file(directory / "ppp", error);
    return found->second;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const fs::path package = NativePath(options.packages[i]);
    const fs::path& outputs =
        directoryKey(options.outputDirectory ? NativePath(*options.outputDirectory) : package.parent_path());
    claim(OutputKey(outputs, NativePath(OutputBaseName(package.filename()))), i);
    if (holdsPpp(package.parent_path())) claim(OutputKey(outputs, NativePath(OutputBaseName("ppp"))), i);
  }
  std::map<std::size_t, std::size_t> chainOf;
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [found, added] = chainOf.emplace(root(i), chains.size());
    if (added) chains.emplace_back();
    chains[found->second].push_back(i);
  }
  return chains;
}

// Converts the packages options.jobs at a time. Each package's messages are
// kept until every package before it has been printed.
int RunConvert(const Options& options) {
  int flags = kDefaultFlags;
  if (options.noStitch) flags &= ~OUT_STITCH;
  if (options.noSpeed) flags &= ~OUT_SPEED;
  const std::optional<fs::path> outputDirectory = OutputDirectory(options);
  const std::size_t count = options.packages.size();

  struct Outcome {
    Report report;
    std::string progressLines;  // "Start\n" and the like, with --verbose
  };
  std::vector<Outcome> outcomes(count);
  cli::ProgressLine line(count > 1 && !options.quiet && cli::StderrIsTerminal());
  std::size_t shownDone = 0;
  std::string shownName;
  int status = 0;

  cli::BatchCallbacks callbacks;
  callbacks.work = [&](std::size_t i) {
    Outcome& outcome = outcomes[i];
    EngineOptions engine = MakeEngineOptions(options);
    // Kept with the package's other messages, to be printed in input order.
    if (options.verbose) engine.progress = [&outcome](std::string_view text) { outcome.progressLines += text; };
    const fs::path package = NativePath(options.packages[i]);
    try {
      outcome.report = ConvertPackage(package, outputDirectory, flags, engine);
    } catch (const std::bad_alloc&) {
      outcome.report = Report{};
      outcome.report.code = ResultCode::Failed;
      outcome.report.errors.push_back(Problem{ErrorKind::OutOfMemory, options.packages[i], {}, 0, {}, {}});
    }
  };
  if (line.enabled()) {
    callbacks.progress = [&](std::size_t done, std::size_t i) {
      shownDone = done;
      shownName = options.packages[i];
      line.Show(shownDone, count, shownName);
    };
  }
  callbacks.emit = [&](std::size_t i) {
    line.Clear();
    const std::string& package = options.packages[i];
    Outcome outcome = std::move(outcomes[i]);
    std::cout << outcome.progressLines;
    status = std::max(status, PrintDiagnostics(package, outcome.report));
    if (options.verbose)
      for (const PackageSummary& summary : outcome.report.packages) PrintCounters(summary);
    if (outcome.report.ok() && !options.quiet) std::cout << package << ": " << WrittenList(outcome.report) << '\n';
    std::cout << std::flush;
    if (shownDone < count) line.Show(shownDone, count, shownName);
  };
  cli::RunBatch(OutputChains(options), count, options.jobs, callbacks);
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

#ifdef _WIN32
// Windows hands main() its arguments in the ANSI code page, which cannot
// hold every name (Chinese names on a Western system): take the UTF-16
// command line instead and carry it as UTF-8, as on every other system.
std::vector<std::string> Utf8Arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    text.pop_back();  // the terminating zero
    arguments.push_back(std::move(text));
  }
  LocalFree(wide);
  return arguments;
}

// The messages name files in UTF-8; the console shows them as such while
// the tool runs, and gets its own code page back afterwards.
class Utf8Console {
 public:
  Utf8Console() : previous_(GetConsoleOutputCP()) { SetConsoleOutputCP(CP_UTF8); }
  ~Utf8Console() { SetConsoleOutputCP(previous_); }
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  UINT previous_;
};
#endif

}  // namespace

int main(int argc, char** argv) {
  changetocon::KeepFreedMemoryForReuse();
#ifdef _WIN32
  const Utf8Console console;
  std::vector<std::string> arguments = Utf8Arguments();
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  if (!arguments.empty()) {
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
  }
#endif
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
  convert->add_option("-j,--jobs", options.jobs, "convert N packages at a time (default: the number of cores)")
      ->check(CLI::Range(1u, 1024u));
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
