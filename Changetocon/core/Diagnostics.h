// How the engine's steps report: a Status (success, or the problem that
// stopped the step) and the Diagnostics a package collects on its way
// (warnings and counters). The engine only records what happened; the front
// ends turn these values into words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Changetocon/core/EngineTypes.h"

namespace changetocon {

// What converters and the walk report while a package is processed.
class Diagnostics {
 public:
  void Warn(WarningKind kind, std::string member, std::optional<std::uint32_t> row = std::nullopt) {
    Warn(Warning{.kind = kind, .member = std::move(member), .row = row});
  }
  // A converter sees bytes, not names: it leaves `member` empty, and the
  // driver names the member whose converter warned.
  void Warn(Warning warning) { warnings_.push_back(std::move(warning)); }
  std::vector<Warning>& warnings() { return warnings_; }
  const std::vector<Warning>& warnings() const { return warnings_; }
  ConversionCounters& counters() { return counters_; }
  const ConversionCounters& counters() const { return counters_; }

 private:
  std::vector<Warning> warnings_;
  ConversionCounters counters_;
};

// Success, or the problem that stopped the step.
class Status {
 public:
  Status() = default;
  Status(Problem problem) : problem_(std::move(problem)) {}  // NOLINT: implicit by design
  static Status Ok() { return {}; }
  bool ok() const { return !problem_.has_value(); }
  const Problem& problem() const { return *problem_; }
  Problem& problem() { return *problem_; }

 private:
  std::optional<Problem> problem_;
};

}  // namespace changetocon
