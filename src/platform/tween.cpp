/*
 * Moves values along easing curves and flips through sprite cells. Builder calls on a Tween fill a
 * list of steps; TweenRunner then feeds it dt, and Tween::step applies the tracks of the current
 * step and carries spare time into the next. FramePlayer is separate: it keeps named animations
 * and turns its own clock into a cell number, which grid_cell can map to a rectangle.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

double ease_in(Transition trans, double t) {
  switch (trans) {
    case Transition::Linear:
      return t;
    case Transition::Sine:
      return 1 - std::cos(t * std::numbers::pi / 2);
    case Transition::Quad:
      return t * t;
    case Transition::Cubic:
      return t * t * t;
    case Transition::Circ:
      return 1 - std::sqrt(std::max(0.0, 1 - t * t));
    case Transition::Expo:
      return t <= 0 ? 0 : std::pow(2.0, 10 * t - 10);
    // Pulls back before moving on: at t = 0.5 it gives about -0.09, so eased values may leave the
    // 0 to 1 range.
    case Transition::Back: {
      constexpr double c1 = 1.70158, c3 = c1 + 1;
      return c3 * t * t * t - c1 * t * t;
    }
  }
  return t;
}

}  // namespace

// Derives Out and InOut from the In curve by mirroring it. For Quad at 0.25, Out gives 1 - 0.75² =
// 0.4375 and InOut gives 0.5² / 2 = 0.125.
double ease_value(Transition trans, Ease ease, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Exact end values whatever the curve's rounding (Out and InOut go through 1 - x).
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::In:
      return ease_in(trans, t);
    case Ease::Out:
      return 1 - ease_in(trans, 1 - t);
    case Ease::InOut:
      return t < 0.5 ? ease_in(trans, 2 * t) / 2 : 1 - ease_in(trans, 2 - 2 * t) / 2;
  }
  return t;
}

double Tween::Step::length() const {
  double len = 0;
  for (const auto& t : tracks) len = std::max(len, t.delay + t.duration);
  return len;
}

// parallel() counts for one track only, and with no step yet it has no effect. The returned
// reference may dangle after the next add.
Tween::Track& Tween::add(Track track) {
  if (!next_parallel_ || steps_.empty()) steps_.emplace_back();
  next_parallel_ = false;
  steps_.back().tracks.push_back(std::move(track));
  return steps_.back().tracks.back();
}

// The target is written on later steps, so it must outlive the tween, or the tween be bound to its
// owner.
Tween& Tween::property(float* target, float to, double duration, Transition trans, Ease ease) {
  Track t;
  t.fptr = target;
  t.to = to;
  t.duration = std::max(0.0, duration);
  t.trans = trans;
  t.ease = ease;
  add(std::move(t));
  return *this;
}

Tween& Tween::property(double* target, double to, double duration, Transition trans, Ease ease) {
  Track t;
  t.dptr = target;
  t.to = to;
  t.duration = std::max(0.0, duration);
  t.trans = trans;
  t.ease = ease;
  add(std::move(t));
  return *this;
}

Tween& Tween::method(std::function<void(double)> setter, double from, double to, double duration,
                     Transition trans, Ease ease) {
  Track t;
  t.setter = std::move(setter);
  t.from = from;
  t.to = to;
  t.duration = std::max(0.0, duration);
  t.trans = trans;
  t.ease = ease;
  add(std::move(t));
  return *this;
}

// A track without a target: it does nothing but lengthen its step.
Tween& Tween::interval(double duration) {
  Track t;
  t.duration = std::max(0.0, duration);
  add(std::move(t));
  return *this;
}

Tween& Tween::callback(std::function<void()> call) {
  Track t;
  t.call = std::move(call);
  add(std::move(t));
  return *this;
}

Tween& Tween::parallel() {
  next_parallel_ = true;
  return *this;
}

Tween& Tween::delay(double seconds) {
  if (!steps_.empty() && !steps_.back().tracks.empty())
    steps_.back().tracks.back().delay = std::max(0.0, seconds);
  return *this;
}

Tween& Tween::on_finished(std::function<void()> call) {
  on_finished_ = std::move(call);
  return *this;
}

Tween& Tween::bind(std::weak_ptr<void> owner) {
  owner_ = std::move(owner);
  // An empty weak_ptr also reads as expired, so this flag tells an unbound tween from one whose
  // owner is gone.
  bound_ = true;
  return *this;
}

double Tween::total_duration() const {
  double total = 0;
  for (const auto& s : steps_) total += s.length();
  return total;
}

// local is the time since the step began. The start value is read once the delay has passed, so a
// property picks up from wherever earlier steps left it.
void Tween::apply(Track& t, double local) {
  if (t.done) return;
  if (local < t.delay) return;
  if (!t.started) {
    t.started = true;
    if (t.fptr) t.from = *t.fptr;
    if (t.dptr) t.from = *t.dptr;
    if (t.call) {
      // Marked done before the call, so stepping this tween from inside the callback does not fire
      // it twice.
      t.done = true;
      t.call();
      return;
    }
  }
  double p = t.duration > 0 ? (local - t.delay) / t.duration : 1.0;
  if (p >= 1) {
    p = 1;
    t.done = true;
  }
  double k = ease_value(t.trans, t.ease, p);
  // Ends on the exact target, without the rounding of the interpolation.
  double v = t.done ? t.to : t.from + (t.to - t.from) * k;
  if (t.fptr) *t.fptr = static_cast<float>(v);
  if (t.dptr) *t.dptr = v;
  if (t.setter) t.setter(v);
}

bool Tween::step(double dt) {
  if (finished_ || killed_) return false;
  if (bound_ && owner_.expired()) {
    killed_ = true;
    return false;
  }
  // Needs the tween to be owned by a shared_ptr, as those from TweenRunner::create are.
  auto self = shared_from_this();  // a callback may drop the last outside reference
  dt = std::max(0.0, dt);
  elapsed_ += dt;
  step_time_ += dt;
  while (current_ < steps_.size()) {
    double len = steps_[current_].length();
    // Index, not reference: a callback may append steps to this tween.
    for (size_t i = 0; i < steps_[current_].tracks.size(); ++i) {
      apply(steps_[current_].tracks[i], std::min(step_time_, len));
      // A setter or callback may kill the tween; the remaining tracks and on_finished_ are then
      // skipped.
      if (killed_) return false;
    }
    if (step_time_ < len) return true;
    // With steps of 0.3 and 0.5 and a dt of 0.4, the second step receives 0.1 in this same call.
    // Zero-length steps, such as a lone callback, pass without using time.
    step_time_ -= len;
    ++current_;
  }
  finished_ = true;
  if (on_finished_) on_finished_();
  return false;
}

// The runner shares ownership, so the result may be ignored. Fill the tween before the next step:
// one without steps finishes at once.
std::shared_ptr<Tween> TweenRunner::create() {
  auto t = std::make_shared<Tween>();
  (stepping_ ? added_ : tweens_).push_back(t);
  return t;
}

void TweenRunner::step(double dt) {
  stepping_ = true;
  for (size_t i = 0; i < tweens_.size(); ++i) {
    // The copy keeps the tween alive if its callback calls kill_all, which empties the list during
    // this walk.
    auto t = tweens_[i];
    t->step(dt);
  }
  stepping_ = false;
  std::erase_if(tweens_, [](const auto& t) { return !t->running(); });
  for (auto& t : added_) tweens_.push_back(std::move(t));
  added_.clear();
}

void TweenRunner::kill_all() {
  for (auto& t : tweens_) t->kill();
  for (auto& t : added_) t->kill();
  tweens_.clear();
  added_.clear();
}

// Both ends are included: cells 4 to 6 at 0.1 get times 0, 0.1 and 0.2. The length is taken as
// given, not derived from the keys.
FrameAnimation FrameAnimation::sequence(int first, int last, double cell_time, double length,
                                        bool loop) {
  FrameAnimation a;
  for (int c = first; c <= last; ++c) a.keys.push_back({(c - first) * cell_time, c});
  a.length = length;
  a.loop = loop;
  return a;
}

// Replacing the current animation keeps its clock running. Pointers from get() may not survive an
// add().
void FramePlayer::add(const std::string& name, FrameAnimation anim) {
  for (auto& [n, a] : anims_) {
    if (n == name) {
      a = std::move(anim);
      if (current_ == name) anim_ = &a;
      return;
    }
  }
  anims_.emplace_back(name, std::move(anim));
  if (!current_.empty()) anim_ = get(current_);  // the vector may have moved
}

const FrameAnimation* FramePlayer::get(const std::string& name) const {
  for (const auto& [n, a] : anims_)
    if (n == name) return &a;
  return nullptr;
}

bool FramePlayer::play(const std::string& name) {
  anim_ = get(name);
  if (!anim_) return false;
  current_ = name;
  time_ = 0;
  playing_ = true;
  seek_cell();
  return true;
}

// Takes the last key not later than the clock, so keys must be in time order. If none has been
// reached, the cell stays as it was.
void FramePlayer::seek_cell() {
  if (!anim_) return;
  for (const auto& k : anim_->keys) {
    if (k.time <= time_ + 1e-9)
      cell_ = k.cell;
    else
      break;
  }
}

void FramePlayer::step(double dt) {
  if (!playing_ || !anim_) return;
  time_ += std::max(0.0, dt);
  if (time_ >= anim_->length - 1e-9) {
    // A loop of zero length is treated as a single run, since fmod by zero gives NaN.
    if (anim_->loop && anim_->length > 0) {
      time_ = std::fmod(time_, anim_->length);
    } else {
      time_ = anim_->length;
      seek_cell();
      // State is settled before the hook runs, so the hook can start another animation.
      playing_ = false;
      if (on_finished) on_finished(current_);
      return;
    }
  }
  seek_cell();
}

// Cell 5 in 4 columns and 2 rows of a 128 by 64 image gives x 32, y 32, size 32 by 32.
// Out-of-range cells are clamped, and pixels left over by the division go unused.
CellRect grid_cell(int cell, int columns, int rows, int image_w, int image_h) {
  columns = std::max(1, columns);
  rows = std::max(1, rows);
  int w = image_w / columns, h = image_h / rows;
  cell = std::clamp(cell, 0, columns * rows - 1);
  return {(cell % columns) * w, (cell / columns) * h, w, h};
}

}  // namespace platform
