// The engine's API: every front end (the command line, the window) calls
// these functions and nothing below them. Nothing here throws, prints or
// exits; what happened comes back as a report.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Changetocon/pipeline/Diagnostics.h"

namespace changetocon {

// Conversion flags.
inline constexpr int OUT_STITCH = 1;  // convert "KNIT_DUMU_PARA.p" to ".stp"
inline constexpr int OUT_SPEED = 2;   // convert "KNIT_SPEED_PARA.p" to ".spd"
inline constexpr int kDefaultFlags = OUT_STITCH | OUT_SPEED;

// Guard against decompression bombs: a larger tar image fails the package.
inline constexpr std::uint64_t kDefaultImageLimit = std::uint64_t{1} << 30;

// Converting holds a package's known members in memory anyway, so packages
// up to this size are read whole and inflated in one call, which is several
// times faster; larger ones are streamed in a few hundred kilobytes
// whatever their size. Unpacking always streams.
inline constexpr std::uint64_t kDefaultWholeInflateLimit = std::uint64_t{256} << 20;

struct EngineOptions {
  std::uint64_t imageLimit = kDefaultImageLimit;
  // The largest package and image inflated in one call; 0: always stream.
  std::uint64_t wholeInflateLimit = kDefaultWholeInflateLimit;
  // Receives the progress lines "Start\n", "inti\n" and "can't open file\n".
  std::function<void(std::string_view)> progress;
};

// Facts about one package processed by a call.
struct PackageSummary {
  std::filesystem::path package;
  ResultCode code = ResultCode::Success;
  ConversionCounters counters;
};

struct Report {
  ResultCode code = ResultCode::Success;
  std::vector<Problem> errors;      // the first is the one that decided the code
  std::vector<Warning> warnings;
  std::vector<std::filesystem::path> written;  // files written, in order
  std::vector<PackageSummary> packages;        // the package, then "ppp" if present
  bool ok() const { return code == ResultCode::Success; }
};

// Converts the package at `path` into up to nine files named after it, in
// `outputDirectory` or beside the package, then converts a file named "ppp"
// in the package's directory the same way when there is one.
Report ConvertPackage(const std::filesystem::path& path,
                      const std::optional<std::filesystem::path>& outputDirectory, int flags,
                      const EngineOptions& options = {});

// Writes every archive member under its own name, then the whole tar image
// as "KnitCA1.tar", in `outputDirectory` or beside the package.
Report UnpackPackage(const std::filesystem::path& path,
                     const std::optional<std::filesystem::path>& outputDirectory,
                     const EngineOptions& options = {});

// How a member of a package is taken.
struct MemberListing {
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::string> outputExtension;  // e.g. ".con"; none when ignored
  bool duplicate = false;                      // a second member of a stored kind
};

struct Listing {
  Report report;  // code, errors, warnings and counters of an in-memory conversion
  std::vector<MemberListing> members;
};

// Walks and converts the package in memory, writing nothing.
Listing ListPackage(const std::filesystem::path& path, int flags, const EngineOptions& options = {});

// Names of the output files for a package file name: "abc.001" gives "abc"
// and then "abc.con" and so on. A name without '.' is its own base.
std::string OutputBaseName(const std::filesystem::path& packageFileName);

// A conversion takes buffers of megabytes and frees them; the next package
// takes as much again. Front ends that convert package after package call
// this once at start so that freed memory stays in the process for the next
// package instead of being faulted in afresh, page by page. It changes the
// process's heap settings, so the engine never calls it itself.
void KeepFreedMemoryForReuse();

}  // namespace changetocon
