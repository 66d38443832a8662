#pragma once
// Calls to run after the current frame's work, on the main thread. Worker threads hand their
// results to the main loop through this; it is the one place that takes a lock for that.
#include <functional>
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

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> calls_;
};

}  // namespace platform
