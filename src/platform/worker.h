#pragma once
// A worker thread that is always joined: leaving the owner's scope asks it to stop and waits.
// Results go back to the main thread through DeferredQueue::post.
#include <atomic>
#include <functional>
#include <thread>

namespace platform {

class Worker {
 public:
  Worker() = default;
  explicit Worker(std::function<void(std::stop_token)> job) { start(std::move(job)); }
  ~Worker() { join(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Joins any previous job first.
  void start(std::function<void(std::stop_token)> job);
  void request_stop() {
    if (thread_.joinable()) thread_.request_stop();
  }
  void join() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }
  bool running() const { return thread_.joinable() && !done_.load(); }
  bool done() const { return done_.load(); }

 private:
  std::jthread thread_;
  std::atomic<bool> done_{false};
};

}  // namespace platform
