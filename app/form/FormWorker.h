// One job at a time on a thread of its own, so that the window keeps
// painting and answering while a package is read. The job is told through
// a flag when the user wants it to stop; it reports back by posting to the
// window, never by touching the window from its thread.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace changetocon::form {

class FormWorker {
 public:
  FormWorker() = default;
  ~FormWorker() { Stop(); }
  FormWorker(const FormWorker&) = delete;
  FormWorker& operator=(const FormWorker&) = delete;

  // Starts `job` on a new thread, after the thread of the job before has
  // been joined. The job should return soon once `cancel` turns true.
  void Start(std::function<void(const std::atomic<bool>& cancel)> job);
  // Asks the running job to stop; returns at once.
  void RequestCancel() { cancel_ = true; }
  // Asks the running job to stop and waits until its thread has ended.
  void Stop();

 private:
  std::atomic<bool> cancel_{false};
  std::thread thread_;
};

}  // namespace changetocon::form
