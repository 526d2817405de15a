// The engine calls the form makes, as values, so that model tests can
// answer them. The model runs them on a worker thread and gives each the
// options that carry its progress and its cancel flag.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "Changetocon/api/Changetocon.h"
#include "Changetocon/api/OutputPreview.h"

namespace changetocon::form {

struct FormEngine {
  // Converts the package with the given tables, into `outputFolder`, or
  // beside itself when that is empty.
  std::function<Report(const std::filesystem::path& package, const std::filesystem::path& outputFolder,
                       const ConvertOptions& tables,
                       const EngineOptions& options)>
      convert;
  // Reads the package and converts it in memory, writing nothing.
  std::function<Report(const std::filesystem::path& package, const ConvertOptions& tables,
                       const EngineOptions& options)>
      list;
  // Reads the package in memory, as `list` does, and tells what converting
  // it into `outputFolder` (beside itself when empty) would do there. A
  // fake may leave it empty: the facts then come from `list` and the
  // window shows no plan.
  std::function<OutputPreview(const std::filesystem::path& package, const std::filesystem::path& outputFolder,
                              const ConvertOptions& tables, const EngineOptions& options)>
      preview;
  // The earlier preview's folder as it stands now, without reading the
  // package again: for a window that comes back to the front.
  std::function<OutputPreview(const OutputPreview& earlier)> resurvey;
  // What a package's conversion replaces or removes there, without reading
  // it: for a batch.
  std::function<OutputPreview(const std::filesystem::path& package, const std::filesystem::path& outputFolder)>
      previewExisting;
  // The clock that decides when a progress bar is worth showing.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// The engine's ConvertPackage and ListPackage, each output reaching the
// disk before it is reported; a large package is streamed, so that
// progress and cancel follow the work.
FormEngine DefaultFormEngine();

}  // namespace changetocon::form
