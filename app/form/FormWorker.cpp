#include "FormWorker.h"

#include <utility>

namespace changetocon::form {

void FormWorker::Start(std::function<void(const std::atomic<bool>& cancel)> job) {
  // The job before has posted its end already; its thread is ending or gone.
  if (thread_.joinable()) thread_.join();
  cancel_ = false;
  thread_ = std::thread([this, job = std::move(job)] { job(cancel_); });
}

void FormWorker::Stop() {
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

}  // namespace changetocon::form
