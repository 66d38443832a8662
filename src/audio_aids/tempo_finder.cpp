#include "audio_aids/tempo_finder.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace audio_aids {

namespace {

struct AubioFree {
  void operator()(aubio_tempo_t* p) const { del_aubio_tempo(p); }
  void operator()(aubio_onset_t* p) const { del_aubio_onset(p); }
  void operator()(fvec_t* p) const { del_fvec(p); }
};
template <typename T>
using AubioPtr = std::unique_ptr<T, AubioFree>;

// Least squares of t = a + k * p over the onset nearest each beat of the grid (a, p), within
// `window` of a beat: a sound's second onset (its end, an echo) does not pull the fit.
bool refit(const std::vector<double>& onsets, double& a, double& p, double window, int* used) {
  std::map<long long, double> nearest;  // beat index -> onset
  for (double t : onsets) {
    const double k = std::round((t - a) / p);
    const double miss = std::abs(t - (a + k * p));
    if (miss > window * p) continue;
    auto [it, fresh] = nearest.emplace(static_cast<long long>(k), t);
    if (!fresh && miss < std::abs(it->second - (a + k * p))) it->second = t;
  }
  double sk = 0, st = 0, skk = 0, skt = 0;
  const auto n = static_cast<double>(nearest.size());
  for (const auto& [k, t] : nearest) {
    sk += double(k), st += t, skk += double(k) * double(k), skt += double(k) * t;
  }
  if (used) *used = static_cast<int>(nearest.size());
  if (nearest.size() < 2) return false;
  const double det = n * skk - sk * sk;
  if (std::abs(det) < 1e-9) return false;
  p = (n * skt - sk * st) / det;
  a = (st - p * sk) / n;
  return p > 0 && std::isfinite(p) && std::isfinite(a);
}

}  // namespace

TempoGuess fit_beat_grid(const std::vector<double>& onsets_in, double bpm_guess) {
  TempoGuess g;
  if (onsets_in.size() < 2 || !(bpm_guess > 0)) return g;
  std::vector<double> onsets = onsets_in;
  std::sort(onsets.begin(), onsets.end());
  double p = 60.0 / bpm_guess;
  // A guess a percent off drifts a whole beat over a song: fit the first few beats, then twice
  // as many, and so on, each fit carrying the last one's period and phase.
  double span = 8 * p;
  std::vector<double> part;
  auto take = [&](double until) {
    part.clear();
    for (double t : onsets)
      if (t <= until) part.push_back(t);
  };
  take(onsets.front() + span);
  // The phase that most of those onsets agree on: their mean angle on the beat circle.
  double c = 0, s = 0;
  for (double t : part) {
    const double w = 2 * std::numbers::pi * t / p;
    c += std::cos(w), s += std::sin(w);
  }
  double a = std::atan2(s, c) / (2 * std::numbers::pi) * p;
  int used = 0;
  for (;;) {
    if (part.size() >= 2)
      for (double window : {0.2, 0.12})
        if (!refit(part, a, p, window, &used)) return g;
    if (part.size() == onsets.size()) break;
    span *= 2;
    take(onsets.front() + span);
  }
  for (double window : {0.08, 0.05, 0.05})
    if (!refit(onsets, a, p, window, &used)) return g;
  g.ok = true;
  g.bpm = 60.0 / p;
  g.offset = a - std::floor(a / p) * p;
  g.beats = used;
  return g;
}

TempoGuess find_tempo(const SongSamples& song, const std::atomic<bool>* cancel,
                      const std::function<void(double)>& progress) {
  TempoGuess g;
  if (!song.stereo || song.frames == 0 || song.rate <= 0) return g;
  const uint_t win = 1024, hop = 256, rate = uint_t(song.rate);
  AubioPtr<aubio_tempo_t> tempo(new_aubio_tempo("default", win, hop, rate));
  AubioPtr<aubio_onset_t> onset(new_aubio_onset("default", win, hop, rate));
  AubioPtr<fvec_t> in(new_fvec(hop)), beat(new_fvec(1)), hit(new_fvec(1));
  if (!tempo || !onset || !in || !beat || !hit) return g;
  std::vector<double> beats, onsets;
  const std::size_t blocks = (song.frames + hop - 1) / hop;
  const std::size_t slice = std::max<std::size_t>(1, blocks / 100);
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b % slice == 0) {
      if (cancel && cancel->load(std::memory_order_relaxed)) return g;
      if (progress) progress(double(b) / double(blocks));
    }
    for (uint_t i = 0; i < hop; ++i) {
      const std::size_t f = b * hop + i;
      in->data[i] = f < song.frames ? song.mono(f) : 0.f;
    }
    aubio_tempo_do(tempo.get(), in.get(), beat.get());
    if (beat->data[0] != 0) beats.push_back(aubio_tempo_get_last_s(tempo.get()));
    aubio_onset_do(onset.get(), in.get(), hit.get());
    if (hit->data[0] != 0) onsets.push_back(aubio_onset_get_last_s(onset.get()));
  }
  // The tracker's own figure; its beats come with gaps where it lost them, so their spacing is
  // only the fallback.
  double bpm = aubio_tempo_get_bpm(tempo.get());
  if (!(bpm > 0) && beats.size() >= 4) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    if (gaps[gaps.size() / 2] > 0) bpm = 60.0 / gaps[gaps.size() / 2];
  }
  if (!(bpm > 0)) return g;
  const std::vector<double>& marks = onsets.size() >= 4 ? onsets : beats;
  g = fit_beat_grid(marks, bpm);
  // The tracker often locks onto every other beat: when many onsets fall halfway between the
  // grid's beats, the tempo is twice as fast.
  for (int i = 0; i < 2 && g.ok && g.bpm * 2 <= 320; ++i) {
    const double p = 60.0 / g.bpm;
    int half = 0;
    for (double t : marks) {
      const double phase = std::fmod(t - g.offset + 10 * p, p) / p;  // 0..1 within a beat
      if (std::abs(phase - 0.5) < 0.1) ++half;
    }
    if (half < 0.3 * double(marks.size())) break;
    TempoGuess twice = fit_beat_grid(marks, g.bpm * 2);
    if (!twice.ok) break;
    g = twice;
  }
  if (!g.ok) {
    g.ok = true;
    g.bpm = bpm;
    g.offset = beats.empty() ? 0 : std::fmod(beats.front(), 60.0 / bpm);
  }
  g.confidence = aubio_tempo_get_confidence(tempo.get());
  if (progress) progress(1.0);
  return g;
}

void TapTempo::tap(double seconds) {
  if (!std::isfinite(seconds)) return;
  if (!taps_.empty() && (seconds - taps_.back() > gap || seconds <= taps_.back())) taps_.clear();
  taps_.push_back(seconds);
}

double TapTempo::bpm() const {
  const std::size_t n = taps_.size();
  if (n < 2) return 0;
  // The slope of tap time against tap number: every tap counts, not just the two ends.
  double sk = 0, st = 0, skk = 0, skt = 0;
  for (std::size_t k = 0; k < n; ++k) {
    sk += double(k), st += taps_[k], skk += double(k * k), skt += double(k) * taps_[k];
  }
  const double det = double(n) * skk - sk * sk;
  const double period = (double(n) * skt - sk * st) / det;
  return period > 0 ? 60.0 / period : 0;
}

}  // namespace audio_aids
