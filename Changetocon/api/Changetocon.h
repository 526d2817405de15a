// The engine's API: every front end (the command line, the window) calls
// these functions and nothing below them. Nothing here throws, prints or
// exits; what happened comes back as a report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/core/EngineTypes.h"
#include "Changetocon/core/PathText.h"

namespace changetocon {

// Facts about one package processed by a call.
struct PackageSummary {
  std::filesystem::path package;
  ResultCode code = ResultCode::Success;
  ConversionCounters counters;
  std::vector<MemberListing> members;  // every archive member, in order (convert and list)
};

// An output made in memory rather than written: its file name, as it would
// be written beside the package, and its bytes.
struct OutputBuffer {
  std::string name;  // UTF-8, e.g. "abc.con"
  std::vector<std::uint8_t> bytes;
};

// A package held in memory. `name` stands for its file name: it names the
// outputs ("abc.001" gives "abc.con") and the reports; empty is "memory.001".
struct PackageInMemory {
  std::span<const std::uint8_t> bytes;
  std::filesystem::path name;
};

// What a call did: one shape for convert, unpack and list.
struct Report {
  ResultCode code = ResultCode::Success;
  std::vector<Problem> errors;      // the first is the one that decided the code
  std::vector<Warning> warnings;
  std::vector<std::filesystem::path> written;  // files written, in order, by every package: written
                                               // even when the report failed (the "ppp" after a package)
  // Outputs of an earlier conversion removed because they belong to the
  // package's set (its base name with an output extension) and this
  // conversion does not make them: an old ".dst" beside a new ".con" would
  // be read as part of the new pattern.
  std::vector<std::filesystem::path> removed;
  // Sets that killed runs left half placed in an output folder, settled
  // before this call wrote anything there.
  std::vector<RecoveredSet> recovered;
  std::vector<PackageSummary> packages;        // the package, then "ppp" if present
  std::vector<OutputBuffer> buffers;           // outputs made in memory, in output order
  bool ok() const { return code == ResultCode::Success; }
};

// Converts the package at `path` into up to nine files named after it, in
// `outputDirectory` or beside the package, then converts a file named "ppp"
// in the package's directory the same way when there is one. A "ppp" whose
// outputs would be the very files the package just wrote (a package named
// "ppp.001") is not converted; a warning says so.
// The path "-" (IsStandardInput) reads the package from the standard
// input: its outputs are named "stdin.con" and so on, no "ppp" follows, and
// without `outputDirectory` they go into the current folder. So for unpack
// and list.
Report ConvertPackage(const std::filesystem::path& path,
                      const std::optional<std::filesystem::path>& outputDirectory, const ConvertOptions& tables = {},
                      const EngineOptions& options = {});

// Writes every archive member under its own name, then the whole tar image
// as "KnitCA1.tar", in `outputDirectory` or beside the package.
Report UnpackPackage(const std::filesystem::path& path,
                     const std::optional<std::filesystem::path>& outputDirectory,
                     const EngineOptions& options = {});

// Walks and converts the package in memory, writing nothing: the report's
// one package holds its members and counters.
Report ListPackage(const std::filesystem::path& path, const ConvertOptions& tables = {},
                   const EngineOptions& options = {});

// The same from a package in memory: the outputs go into
// `outputDirectory`, the current folder without one; no "ppp" follows, and
// no file of the folder is taken for the package. So for unpack and list.
Report ConvertPackage(const PackageInMemory& package, const std::optional<std::filesystem::path>& outputDirectory,
                      const ConvertOptions& tables = {}, const EngineOptions& options = {});
Report UnpackPackage(const PackageInMemory& package, const std::optional<std::filesystem::path>& outputDirectory,
                     const EngineOptions& options = {});
Report ListPackage(const PackageInMemory& package, const ConvertOptions& tables = {},
                   const EngineOptions& options = {});

// Converts a package into the report's buffers, writing nothing: the
// outputs a conversion would write, named and ordered the same. No "ppp"
// follows: it is a file of a folder, and no folder is written.
Report ConvertPackageToBuffers(const std::filesystem::path& path, const ConvertOptions& tables = {},
                               const EngineOptions& options = {});
Report ConvertPackageToBuffers(const PackageInMemory& package, const ConvertOptions& tables = {},
                               const EngineOptions& options = {});

// Unpacks a package into the report's buffers, writing nothing: each
// member under its name (its parts joined by '/'), then the tar image as
// "KnitCA1.tar". Names every volume refuses are refused as an unpack into a
// folder refuses them; a later member of a name (byte for byte) replaces
// the earlier one.
Report UnpackPackageToBuffers(const std::filesystem::path& path, const EngineOptions& options = {});
Report UnpackPackageToBuffers(const PackageInMemory& package, const EngineOptions& options = {});

// Names of the output files for a package file name: "abc.001" gives "abc"
// and then "abc.con" and so on. A name without '.' is its own base.
std::string OutputBaseName(const std::filesystem::path& packageFileName);

}  // namespace changetocon
