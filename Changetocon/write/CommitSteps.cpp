#include "Changetocon/write/CommitSteps.h"

#include <functional>

#include "Changetocon/write/OutputWriter.h"

namespace changetocon {

namespace {
std::function<void(std::string_view)>& CommitStepHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}
}  // namespace

void CommitStep(std::string_view step) {
  if (CommitStepHook()) CommitStepHook()(step);
}

void SetCommitStepHookForTesting(std::function<void(std::string_view)> hook) { CommitStepHook() = std::move(hook); }

}  // namespace changetocon
