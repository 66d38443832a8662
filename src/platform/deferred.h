#pragma once
// Calls to run after the current frame's work, on the main thread. Worker threads hand their
// results to the main loop through this; it is the one place that takes a lock for that.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class DeferredQueue {
 public:
  // Safe from any thread.
  void post(std::function<void()> call);
  // Runs what was queued before this call began; calls posted while running wait for the next
  // run, so a call that re-posts itself cannot stall the frame.
  void run();
  bool empty() const;
  void clear();

  // Background work that will post results: hold the token while it runs (drop it after the
  // last post). Headless runs wait for all of it before a frame, so pictures that arrive from
  // workers are there on the same frame in every run.
  using WorkToken = std::shared_ptr<void>;
  WorkToken begin_work();
  int work_in_flight() const { return *work_; }
  // Waits until no work is in flight (or the time is up), then runs what it posted. True when
  // everything finished.
  bool settle(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> calls_;
  std::shared_ptr<std::atomic<int>> work_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace platform
