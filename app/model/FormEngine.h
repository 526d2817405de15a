// The engine calls the form makes, as values, so that model tests can
// answer them. The model runs them on a worker thread and gives each the
// options that carry its progress and its cancel flag.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "Changetocon/api/Changetocon.h"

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
  // The clock that decides when a progress bar is worth showing.
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// The engine's ConvertPackage and ListPackage, each output reaching the
// disk before it is reported; a large package is streamed, so that
// progress and cancel follow the work.
FormEngine DefaultFormEngine();

}  // namespace changetocon::form
