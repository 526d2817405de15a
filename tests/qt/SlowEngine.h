// A conversion engine for window tests that holds each conversion until
// released: the window's batch, progress and cancel seen while it runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "app/form/FormEngine.h"
#include "tests/qt/FakeUser.h"

namespace changetocon::testing {

// An engine that is slow on purpose: each conversion reports progress,
// then waits, checking the cancel flag as the real engine does between
// pieces of a package, until the test lets it go or it is cancelled.
struct SlowEngine {
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int entered = 0;
  std::atomic<bool> sawCancel{false};
  std::atomic<std::int64_t> clockMs{0};

  form::FormEngine Engine() {
    form::FormEngine engine = form::DefaultFormEngine();
    engine.convert = [this](const std::filesystem::path& package, const std::filesystem::path&, const ConvertOptions&,
                            const EngineOptions& options) {
      {
        const std::lock_guard lock(mutex);
        ++entered;
        changed.notify_all();
      }
      // A quarter of the package read, a second after the start: late enough for a bar.
      clockMs += 1000;
      if (options.readProgress) options.readProgress(25, 100);
      std::unique_lock lock(mutex);
      while (!released) {
        if (options.cancelRequested && options.cancelRequested()) {
          sawCancel = true;
          Report cancelled;
          cancelled.code = ResultCode::Cancelled;
          cancelled.errors.push_back(Problem{.kind = ErrorKind::Cancelled, .file = PathToUtf8(package)});
          return cancelled;
        }
        changed.wait_for(lock, std::chrono::milliseconds(2));
      }
      Report done;
      done.written = {package.parent_path() / "abc.con"};
      return done;
    };
    engine.now = [this] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(clockMs.load())); };
    return engine;
  }
  bool WaitEntered(int count = 1) {
    // The window's loop runs meanwhile, as it would for a user.
    return RunUntil([&] {
      const std::lock_guard lock(mutex);
      return entered >= count;
    });
  }
  void Release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

}  // namespace changetocon::testing
