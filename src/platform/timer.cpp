/*
 * Counts frame time per timer and calls back when an interval is full; TimerSet passes dt on to
 * the timers whose owners still hold them.
 */
#include "platform/timer.h"

#include <algorithm>
#include <cmath>

namespace platform {

RepeatingTimer::RepeatingTimer(double interval, std::function<void()> on_timeout)
    : interval_(interval > 0 ? interval : 0), on_timeout_(std::move(on_timeout)) {}

// A zero, negative or NaN dt is ignored. With interval 1 and dt 3.25, one call is made and 0.25 is
// carried over. The callback runs last, so it may stop or retune the timer.
void RepeatingTimer::step(double dt) {
  if (!running_ || !(dt > 0)) return;
  elapsed_ += dt;
  if (elapsed_ + 1e-9 < interval_) return;  // dt sums drift below exact multiples
  elapsed_ = std::max(0.0, elapsed_ - interval_);
  if (interval_ <= 0 || elapsed_ >= interval_)
    elapsed_ = interval_ > 0 ? std::fmod(elapsed_, interval_) : 0;
  if (on_timeout_) on_timeout_();
}

std::shared_ptr<RepeatingTimer> TimerSet::start(double interval, std::function<void()> on_timeout) {
  auto timer = std::make_shared<RepeatingTimer>(interval, std::move(on_timeout));
  // Held weakly: discarding the returned pointer ends the timer.
  timers_.push_back(timer);
  return timer;
}

void TimerSet::step(double dt) {
  // A timeout may start or drop timers, so walk a snapshot.
  std::vector<std::shared_ptr<RepeatingTimer>> live;
  live.reserve(timers_.size());
  std::erase_if(timers_, [](const auto& w) { return w.expired(); });
  for (auto& w : timers_)
    if (auto t = w.lock()) live.push_back(std::move(t));
  // The snapshot owns the timers, so one dropped inside its own callback survives until the walk
  // ends.
  for (auto& t : live) t->step(dt);
}

}  // namespace platform
