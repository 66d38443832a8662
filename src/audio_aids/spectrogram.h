#pragma once
// The song's spectrogram: short FFTs (FFTW) of the mono mix every few milliseconds, folded into
// bands spaced evenly in pitch so drums (low), voices (middle) and cymbals (high) stand apart.
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "audio_aids/peak_pyramid.h"

namespace audio_aids {

// Magnitudes of the real FFT of `n` samples under a Hann window: n / 2 + 1 bins, bin i at
// i * rate / n Hz.
std::vector<float> spectrum_of(const float* samples, int n);

class Spectrogram {
 public:
  int fft_size = 2048;
  double hop_seconds = 0.01;
  int bands = 128;
  double low_hz = 30, high_hz = 16000;

  bool build(const SongSamples& song, const std::atomic<bool>* cancel = nullptr,
             const std::function<void(double)>& progress = {});
  bool empty() const { return frames_ == 0; }
  int frames() const { return frames_; }
  // Song seconds at the centre of frame f.
  double frame_time(int f) const { return f * hop_; }
  double hop() const { return hop_; }
  // Loudness of band b in frame f, 0 (quiet, -80 dB and under) to 255 (full scale).
  std::uint8_t at(int f, int b) const {
    return cells_[std::size_t(f) * std::size_t(bands) + std::size_t(b)];
  }
  const std::uint8_t* row(int f) const {
    return cells_.data() + std::size_t(f) * std::size_t(bands);
  }
  // The band a frequency falls in (clamped to the range).
  int band_of(double hz) const;
  double band_low_hz(int b) const;

 private:
  std::vector<std::uint8_t> cells_;
  int frames_ = 0;
  double hop_ = 0.01;
  int rate_ = 0;
};

}  // namespace audio_aids
