#pragma once
// Repeating timers stepped by the frame loop's dt (so headless runs are deterministic).
// The owner keeps the shared_ptr; dropping it stops the timer.
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class RepeatingTimer {
 public:
  RepeatingTimer(double interval, std::function<void()> on_timeout);
  // Fires at most once per step: a long frame does not cause a burst of catch-up calls.
  void step(double dt);
  void start() { running_ = true; }
  void stop() {
    running_ = false;
    elapsed_ = 0;
  }
  bool running() const { return running_; }
  double interval() const { return interval_; }
  void set_interval(double interval) { interval_ = interval > 0 ? interval : 0; }
  double time_left() const { return interval_ - elapsed_; }

 private:
  double interval_;
  double elapsed_ = 0;
  bool running_ = true;
  std::function<void()> on_timeout_;
};

class TimerSet {
 public:
  std::shared_ptr<RepeatingTimer> start(double interval, std::function<void()> on_timeout);
  void step(double dt);
  void clear() { timers_.clear(); }

 private:
  std::vector<std::weak_ptr<RepeatingTimer>> timers_;
};

}  // namespace platform
