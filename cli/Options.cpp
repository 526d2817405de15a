#include "Options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <thread>

namespace changetocon::cli {

std::optional<int> ParseCommandLine(int argc, char** argv, Options& options) {
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  CLI::App app{"changetocon: converts knitting-program packages (.001) into their target files"};
  app.set_version_flag("--version", std::string("changetocon ") + CHANGETOCON_VERSION);
  app.require_subcommand(1);

  auto addCommon = [&options](CLI::App* command) {
    command->add_option("PACKAGE", options.packages, "package files (.001)")->required();
    command->add_flag("-v,--verbose", options.verbose, "print progress lines and per-package counts");
    command->add_flag("-q,--quiet", options.quiet, "print nothing on success");
    command->add_option("--image-limit", options.imageLimit,
                        "largest decompressed archive accepted, in bytes (suffixes K, M, G)")
        ->transform(CLI::AsSizeValue(false));
  };
  auto addSynchronous = [&options](CLI::App* command) {
    command->add_flag("--synchronous", options.synchronous,
                      "make each file reach the disk before it is put in place and before success is reported");
  };

  CLI::App* convert = app.add_subcommand("convert", "convert packages into .con, .dat, ... files");
  convert->add_flag("--no-stitch", options.noStitch, "write KNIT_DUMU_PARA.p unconverted as .stp");
  convert->add_flag("--no-speed", options.noSpeed, "write KNIT_SPEED_PARA.p unconverted as .spd");
  convert->add_option("-o,--output-dir", options.outputDirectory, "write the outputs into DIR");
  convert->add_option("-j,--jobs", options.jobs, "convert N packages at a time (default: the number of cores)")
      ->check(CLI::Range(1u, 1024u));
  addCommon(convert);
  addSynchronous(convert);

  CLI::App* unpack = app.add_subcommand("unpack", "write every member and KnitCA1.tar");
  unpack->add_option("-o,--output-dir", options.outputDirectory, "write the files into DIR");
  addCommon(unpack);
  addSynchronous(unpack);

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
  options.command = *convert ? Command::Convert : *unpack ? Command::Unpack : Command::List;
  return std::nullopt;
}

int ConversionFlags(const Options& options) {
  int flags = kDefaultFlags;
  if (options.noStitch) flags &= ~OUT_STITCH;
  if (options.noSpeed) flags &= ~OUT_SPEED;
  return flags;
}

EngineOptions MakeEngineOptions(const Options& options) {
  EngineOptions engine;
  engine.imageLimit = options.imageLimit;
  engine.synchronous = options.synchronous;
  if (options.verbose) engine.progress = [](std::string_view line) { std::cout << line << std::flush; };
  return engine;
}

std::optional<std::filesystem::path> OutputDirectory(const Options& options) {
  if (!options.outputDirectory) return std::nullopt;
  return PathFromUtf8(*options.outputDirectory);
}

}  // namespace changetocon::cli
