#pragma once
// The metronome's ticks: one on every whole beat of the tempo list, the first of each bar
// (every `beats_per_bar` beats counted from beat 0) accented.
#include <vector>

#include "core/beat_time.h"

namespace audio_aids {

struct Tick {
  double seconds = 0;  // chart time
  long long beat = 0;
  bool accent = false;
};

// The ticks with chart seconds in [from, to), in order.
std::vector<Tick> metronome_ticks(const core::BpmList& list, double from, double to,
                                  int beats_per_bar = 4);

// Plays each tick once as the chart clock runs forward, a little ahead of time so it lands on its
// sample; a jump of the clock starts again from the new time.
class MetronomeScheduler {
 public:
  double lookahead = 0.05;
  template <typename Play>  // Play(const Tick&)
  void update(const core::BpmList& list, double now, Play&& play) {
    if (!valid_ || now < horizon_ - lookahead - 0.25 || now > horizon_ + 0.5) {
      horizon_ = now;
      valid_ = true;
    }
    const double until = now + lookahead;
    if (until <= horizon_) return;
    for (const Tick& t : metronome_ticks(list, horizon_, until)) play(t);
    horizon_ = until;
  }
  void reset() { valid_ = false; }

 private:
  double horizon_ = 0;
  bool valid_ = false;
};

}  // namespace audio_aids
