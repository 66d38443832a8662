/*
 * Runs a job on its own thread, first stopping and joining the previous one.
 */
#include "platform/worker.h"

namespace platform {

void Worker::start(std::function<void(std::stop_token)> job) {
  join();
  done_ = false;
  thread_ = std::jthread([this, job = std::move(job)](std::stop_token stop) {
    if (job) job(stop);
    done_ = true;
  });
}

}  // namespace platform
