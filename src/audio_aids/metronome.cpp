/*
 * Steps through whole beats, converting each to seconds by the tempo list, until one reaches the
 * window's end or the guard runs out.
 */
#include "audio_aids/metronome.h"

#include <cmath>

namespace audio_aids {

std::vector<Tick> metronome_ticks(const core::BpmList& list, double from, double to,
                                  int beats_per_bar) {
  std::vector<Tick> out;
  if (list.empty() || !(to > from) || !std::isfinite(from) || !std::isfinite(to)) return out;
  if (beats_per_bar < 1) beats_per_bar = 1;
  // Beats before the chart's start are not ticked.
  const double start = std::max(0.0, from);
  // The 1e-9 keeps a start that rounds to beat 4.0000000001 from skipping to 5; a beat that lands
  // before start is dropped below.
  auto b = static_cast<long long>(std::ceil(core::Tools::second_to_beat(start, &list) - 1e-9));
  b = std::max(0LL, b);
  for (int guard = 0; guard < 100000; ++guard, ++b) {
    const double s = core::Tools::beat_to_second(double(b), 1.0, list);
    if (!std::isfinite(s) || s >= to) break;
    if (s < start) continue;
    out.push_back({s, b, b % beats_per_bar == 0});
  }
  return out;
}

}  // namespace audio_aids
