// The batch runner: every item is worked once, chains keep their order,
// items are printed in input order however the workers finish, with or
// without a progress callback, and a failing callback stops the batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cli/BatchRunner.h"

namespace changetocon::cli {
namespace {

struct Trace {
  std::mutex mutex;
  std::vector<std::size_t> worked;  // in the order the workers did them
  std::vector<std::size_t> emitted;
  std::vector<std::size_t> progressDone;
  std::atomic<int> emittedBeforeWorked{0};
};

TEST(RunBatch, EveryItemOnceInInputOrderWhateverFinishesFirst) {
  constexpr std::size_t kItems = 40;
  // Item 0 takes longest, so the others finish first; items 5, 17 and 30
  // form one chain, which must run in that order.
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t i = 0; i < kItems; ++i)
    if (i != 17 && i != 30) chains.push_back(i == 5 ? std::vector<std::size_t>{5, 17, 30} : std::vector<std::size_t>{i});
  for (const unsigned jobs : {1u, 2u, 3u, 16u}) {
    for (const bool withProgress : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "jobs " << jobs << (withProgress ? ", progress" : ", no progress"));
      Trace trace;
      std::vector<std::atomic<bool>> done(kItems);
      BatchCallbacks callbacks;
      callbacks.work = [&](std::size_t i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 30 : (kItems - i) % 3));
        done[i] = true;
        const std::lock_guard lock(trace.mutex);
        trace.worked.push_back(i);
      };
      callbacks.emit = [&](std::size_t i) {
        if (!done[i]) ++trace.emittedBeforeWorked;
        trace.emitted.push_back(i);
      };
      if (withProgress) callbacks.progress = [&](std::size_t count, std::size_t) { trace.progressDone.push_back(count); };
      RunBatch(chains, kItems, jobs, callbacks);

      std::vector<std::size_t> inOrder(kItems);
      for (std::size_t i = 0; i < kItems; ++i) inOrder[i] = i;
      EXPECT_EQ(trace.emitted, inOrder);
      EXPECT_EQ(trace.emittedBeforeWorked, 0);
      std::vector<std::size_t> worked = trace.worked;
      std::sort(worked.begin(), worked.end());
      EXPECT_EQ(worked, inOrder);
      const auto at = [&](std::size_t item) {
        return std::find(trace.worked.begin(), trace.worked.end(), item) - trace.worked.begin();
      };
      EXPECT_LT(at(5), at(17));
      EXPECT_LT(at(17), at(30));
      if (withProgress) {
        std::vector<std::size_t> counts(kItems);
        for (std::size_t i = 0; i < kItems; ++i) counts[i] = i + 1;
        EXPECT_EQ(trace.progressDone, counts);
      } else {
        EXPECT_TRUE(trace.progressDone.empty());
      }
    }
  }
}

TEST(RunBatch, AFailingCallbackStopsTheBatchAndReachesTheCaller) {
  constexpr std::size_t kItems = 50;
  constexpr std::size_t kFailing = 3;
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t i = 0; i < kItems; ++i) chains.push_back({i});
  for (const bool inWork : {false, true}) {
    for (const unsigned jobs : {1u, 2u, 4u}) {
      SCOPED_TRACE(::testing::Message() << (inWork ? "work" : "emit") << " throws, jobs " << jobs);
      std::atomic<std::size_t> worked{0};
      std::vector<std::size_t> emitted;
      BatchCallbacks callbacks;
      callbacks.work = [&](std::size_t i) {
        if (inWork && i == kFailing) throw std::runtime_error("out of something");
        ++worked;
      };
      callbacks.emit = [&](std::size_t i) {
        if (!inWork && i == kFailing) throw std::runtime_error("stdout is gone");
        emitted.push_back(i);
      };
      EXPECT_THROW(RunBatch(chains, kItems, jobs, callbacks), std::runtime_error);
      // Nothing from the failing item on is printed. A failing print comes
      // after the items before it were printed; a failing work may come
      // before other threads have reported the items before it.
      const std::vector<std::size_t> before{0, 1, 2};
      if (inWork) {
        EXPECT_TRUE(emitted.size() <= before.size() && std::equal(emitted.begin(), emitted.end(), before.begin()))
            << ::testing::PrintToString(emitted);
      } else {
        EXPECT_EQ(emitted, before);
      }
      // On one thread the batch ends at the failure; with more, how far the
      // others got first depends on the scheduler.
      if (jobs == 1) {
        EXPECT_EQ(worked.load(), inWork ? kFailing : kFailing + 1);
      }
    }
  }
}

// Ctrl-C during a batch: once `stop` says so, no item starts; every item
// that ran is still emitted, once, in input order, even one that finished
// behind an item that never started.
TEST(RunBatch, StopStartsNoFurtherItemAndEmitsEveryItemThatRan) {
  constexpr std::size_t kItems = 60;
  constexpr std::size_t kStopAfter = 7;
  std::vector<std::vector<std::size_t>> chains;
  for (std::size_t i = 0; i < kItems; ++i) chains.push_back({i});
  for (const unsigned jobs : {1u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "jobs " << jobs);
    Trace trace;
    std::atomic<std::size_t> started{0};
    BatchCallbacks callbacks;
    callbacks.work = [&](std::size_t i) {
      ++started;
      std::this_thread::sleep_for(std::chrono::milliseconds(i % 2 == 0 ? 5 : 1));
      const std::lock_guard lock(trace.mutex);
      trace.worked.push_back(i);
    };
    callbacks.emit = [&](std::size_t i) { trace.emitted.push_back(i); };
    callbacks.stop = [&] { return started >= kStopAfter; };
    const std::size_t ran = RunBatch(chains, kItems, jobs, callbacks);

    EXPECT_EQ(ran, trace.worked.size());
    // Each worker may have passed the question just before the last start.
    EXPECT_GE(ran, kStopAfter);
    EXPECT_LT(ran, kStopAfter + jobs);
    std::vector<std::size_t> worked = trace.worked;
    std::sort(worked.begin(), worked.end());
    EXPECT_EQ(trace.emitted, worked);  // every item that ran, once, in input order
  }
}

}  // namespace
}  // namespace changetocon::cli
