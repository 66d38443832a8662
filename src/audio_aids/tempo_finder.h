#pragma once
// Finding a song's tempo and where its first beat falls: aubio's beat tracker gives the tempo,
// aubio's onsets are then fitted to an even beat grid for an exact period and phase. And tap
// tempo, for songs the tracker gets wrong.
#include <atomic>
#include <functional>
#include <vector>

#include "audio_aids/peak_pyramid.h"

namespace audio_aids {

struct TempoGuess {
  bool ok = false;
  double bpm = 0;
  double offset = 0;      // seconds from the song's start to its first beat (0 <= offset < beat)
  double confidence = 0;  // aubio's, 0 when it did not say
  int beats = 0;          // onsets that fell on the grid
};

// Reads the whole song; `progress` gets 0..1, `cancel` stops early (ok false).
TempoGuess find_tempo(const SongSamples& song, const std::atomic<bool>* cancel = nullptr,
                      const std::function<void(double)>& progress = {});

// Fits onset times (seconds) to t = offset + k * 60 / bpm, starting from a tempo guess.
TempoGuess fit_beat_grid(const std::vector<double>& onsets, double bpm_guess);

// Taps in seconds on any clock. A pause of more than `gap` seconds starts a new count.
class TapTempo {
 public:
  double gap = 2.0;
  void tap(double seconds);
  void reset() { taps_.clear(); }
  int taps() const { return static_cast<int>(taps_.size()); }
  // The tempo of the taps so far (at least two), else 0.
  double bpm() const;
  // The beat the taps stand on: the last tap's time, to be taken modulo the beat.
  double last() const { return taps_.empty() ? 0 : taps_.back(); }

 private:
  std::vector<double> taps_;
};

}  // namespace audio_aids
