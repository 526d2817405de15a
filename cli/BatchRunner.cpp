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

}  // namespace

std::size_t RunBatch(const std::vector<std::vector<std::size_t>>& chains, std::size_t itemCount, unsigned jobs,
                     const BatchCallbacks& callbacks) {
  if (jobs <= 1 || chains.size() <= 1) {
    // Each chain is in input order, so input order keeps every chain's order.
    return RunOnCallingThread(itemCount, callbacks);
  }

  // Whichever thread finishes an item reports it and prints every item that
  // is now next in line, under one lock. Nobody waits to be woken for that:
  // on a machine with as many cores as jobs, a thread woken for each item
  // would take a core from a worker each time.
  std::mutex mutex;
  std::size_t nextChain = 0;
  std::vector<bool> ready(itemCount, false);
  std::size_t done = 0;
  std::size_t nextEmit = 0;
  std::exception_ptr failure;

  auto worker = [&] {
    for (;;) {
      std::size_t chain = 0;
      {
        const std::lock_guard lock(mutex);
        if (nextChain == chains.size() || failure) return;
        chain = nextChain++;
      }
      for (std::size_t item : chains[chain]) {
        if (Stopped(callbacks)) return;
        std::exception_ptr thrown;
        try {
          callbacks.work(item);
        } catch (...) {
          thrown = std::current_exception();
        }
        const std::lock_guard lock(mutex);
        if (failure) return;
        if (thrown) {
          failure = thrown;
          return;
        }
        try {
          ready[item] = true;
          ++done;
          if (callbacks.progress) callbacks.progress(done, item);
          while (nextEmit < itemCount && ready[nextEmit]) callbacks.emit(nextEmit++);
        } catch (...) {
          failure = std::current_exception();  // handed to the caller once every thread has stopped
          return;
        }
      }
    }
  };

  {
    // The calling thread is one of the workers.
    Workers workers;
    for (std::size_t i = 1; i < std::min<std::size_t>(jobs, chains.size()); ++i) {
      try {
        workers.threads.emplace_back(worker);
      } catch (const std::system_error&) {
        break;  // the system has no more threads for us: go on with those started
      }
    }
    worker();
  }
  if (failure) std::rethrow_exception(failure);
  // After a stop, an item may wait behind one that never ran.
  for (; nextEmit < itemCount; ++nextEmit)
    if (ready[nextEmit]) callbacks.emit(nextEmit);
  return done;
}

}  // namespace changetocon::cli
