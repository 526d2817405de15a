#include "BatchRunner.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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

// Keeps at most this many bytes of a name on the progress line, so that it
// fits an 80-column terminal and "\r" can still return over it.
constexpr std::size_t kProgressWidth = 78;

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

void ProgressLine::Show(std::size_t done, std::size_t total, const std::string& name) {
  if (!enabled_) return;
  std::string count = "[";
  count.append(std::to_string(done)).append("/").append(std::to_string(total)).append("] ");
  std::string shown = name;
  if (count.size() + shown.size() > kProgressWidth) {
    // Keep the end of the name, which tells packages apart; never start
    // inside a UTF-8 sequence.
    std::size_t cut = name.size() - (kProgressWidth - count.size() - 3);
    while (cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) ++cut;
    shown.assign("...");
    shown.append(name, cut);
  }
  std::string text = "\r" + count + shown;
  const std::size_t width = count.size() + shown.size();
  if (width < width_) text.append(width_ - width, ' ');
  width_ = width;
  std::cerr << text << std::flush;
}

void ProgressLine::Clear() {
  if (!enabled_ || width_ == 0) return;
  std::cerr << '\r' << std::string(width_, ' ') << '\r' << std::flush;
  width_ = 0;
}

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace changetocon::cli
