#include "BatchRunner.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace changetocon::cli {

namespace {

// Joins the workers on every way out, so that a throwing emit cannot
// destroy a joinable thread.
struct Workers {
  std::vector<std::thread> threads;
  ~Workers() {
    for (std::thread& thread : threads)
      if (thread.joinable()) thread.join();
  }
};

bool Stopped(const BatchCallbacks& callbacks) { return callbacks.stop && callbacks.stop(); }

std::size_t RunOnCallingThread(std::size_t itemCount, const BatchCallbacks& callbacks) {
  for (std::size_t i = 0; i < itemCount; ++i) {
    if (Stopped(callbacks)) return i;
    callbacks.work(i);
    if (callbacks.progress) callbacks.progress(i + 1, i);
    callbacks.emit(i);
  }
  return itemCount;
}

// Whichever thread finishes an item reports it and prints every item that
// is now next in line, under one lock. Nobody waits to be woken for that:
// on a machine with as many cores as jobs, a thread woken for each item
// would take a core from a worker each time.
class ParallelBatch {
 public:
  ParallelBatch(const std::vector<std::vector<std::size_t>>& chains, std::size_t itemCount,
                const BatchCallbacks& callbacks)
      : chains_(chains), itemCount_(itemCount), callbacks_(callbacks), ready_(itemCount, false) {}

  std::size_t Run(unsigned jobs) {
    {
      // The calling thread is one of the workers.
      Workers workers;
      for (std::size_t i = 1; i < std::min<std::size_t>(jobs, chains_.size()); ++i) {
        try {
          workers.threads.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
          break;  // the system has no more threads for us: go on with those started
        }
      }
      Work();
    }
    if (failure_) std::rethrow_exception(failure_);
    // After a stop, an item may wait behind one that never ran.
    for (; nextEmit_ < itemCount_; ++nextEmit_)
      if (ready_[nextEmit_]) callbacks_.emit(nextEmit_);
    return done_;
  }

 private:
  // One worker: chain after chain, each item in the chain's order, until
  // none is left, the batch stops or an item failed.
  void Work() {
    std::size_t chain = 0;
    while (TakeChain(chain)) {
      for (std::size_t item : chains_[chain]) {
        if (Stopped(callbacks_)) return;
        if (!RunItem(item)) return;
      }
    }
  }

  bool TakeChain(std::size_t& chain) {
    const std::lock_guard lock(mutex_);
    if (nextChain_ == chains_.size() || failure_) return false;
    chain = nextChain_++;
    return true;
  }

  // The item's work, then its report; false when the batch has failed.
  bool RunItem(std::size_t item) {
    std::exception_ptr thrown;
    try {
      callbacks_.work(item);
    } catch (...) {
      thrown = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    if (failure_) return false;
    if (thrown) {
      failure_ = thrown;
      return false;
    }
    try {
      ready_[item] = true;
      ++done_;
      if (callbacks_.progress) callbacks_.progress(done_, item);
      while (nextEmit_ < itemCount_ && ready_[nextEmit_]) callbacks_.emit(nextEmit_++);
    } catch (...) {
      failure_ = std::current_exception();  // handed to the caller once every thread has stopped
      return false;
    }
    return true;
  }

  const std::vector<std::vector<std::size_t>>& chains_;
  const std::size_t itemCount_;
  const BatchCallbacks& callbacks_;
  std::mutex mutex_;
  std::size_t nextChain_ = 0;
  std::vector<bool> ready_;
  std::size_t done_ = 0;
  std::size_t nextEmit_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

std::size_t RunBatch(const std::vector<std::vector<std::size_t>>& chains, std::size_t itemCount, unsigned jobs,
                     const BatchCallbacks& callbacks) {
  if (jobs <= 1 || chains.size() <= 1) {
    // Each chain is in input order, so input order keeps every chain's order.
    return RunOnCallingThread(itemCount, callbacks);
  }
  return ParallelBatch(chains, itemCount, callbacks).Run(jobs);
}

}  // namespace changetocon::cli
