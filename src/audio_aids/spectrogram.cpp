/*
 * Slides a windowed FFT along the mono mix and keeps one byte of loudness per band and time frame.
 * The build first maps FFT bins to bands, then for each frame fills the input, runs the transform,
 * takes the loudest bin in each band and converts it to decibels. The same Fft and its buffers
 * serve all frames of a build. The frame count is set last, so a build that stops early reads as
 * empty. Changing bands after a build breaks the cell lookup, which uses it as the row length.
 */
#include "audio_aids/spectrogram.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace audio_aids {

namespace {

// FFTW's planner is not thread-safe; plans are made one at a time, execution is free.
std::mutex& planner() {
  static std::mutex m;
  return m;
}

struct Fft {
  explicit Fft(int n) : n(n) {
    in = fftwf_alloc_real(std::size_t(n));
    out = fftwf_alloc_complex(std::size_t(n / 2 + 1));
    std::lock_guard lock(planner());
    plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    window.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
      window[std::size_t(i)] = float(0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1)));
  }
  ~Fft() {
    {
      // Destroying a plan touches the planner's shared state too, so it takes the same lock as
      // making one.
      std::lock_guard lock(planner());
      fftwf_destroy_plan(plan);
    }
    fftwf_free(in);
    fftwf_free(out);
  }
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;
  // Magnitudes scaled so a full-scale sine gives about 1.
  void run(std::vector<float>& mag) {
    fftwf_execute(plan);
    mag.resize(std::size_t(n / 2 + 1));
    // A full-scale sine centred on a bin has magnitude n / 2, which the window halves to n / 4;
    // multiplying by 4 / n brings it to 1.
    const float k = 4.0f / float(n);  // Hann's gain of 1/2, one-sided spectrum
    for (int i = 0; i <= n / 2; ++i) mag[std::size_t(i)] = k * std::hypot(out[i][0], out[i][1]);
  }
  int n;
  float* in;
  fftwf_complex* out;
  fftwf_plan plan;
  std::vector<float> window;
};

}  // namespace

std::vector<float> spectrum_of(const float* samples, int n) {
  std::vector<float> mag;
  // The window divides by n - 1, so a single sample cannot be handled.
  if (n < 2) return mag;
  Fft f(n);
  for (int i = 0; i < n; ++i) f.in[i] = samples[i] * f.window[std::size_t(i)];
  f.run(mag);
  return mag;
}

int Spectrogram::band_of(double hz) const {
  // Written as a negation so that NaN also goes to band 0, before the logarithm.
  if (!(hz > low_hz)) return 0;
  // With the default range and 128 bands, each band is about 5% wider in frequency than the one
  // below; 440 Hz gives 54.75 and so falls in band 54.
  const double b = bands * std::log(hz / low_hz) / std::log(high_hz / low_hz);
  return std::clamp(int(b), 0, bands - 1);
}

double Spectrogram::band_low_hz(int b) const {
  return low_hz * std::pow(high_hz / low_hz, double(b) / bands);
}

bool Spectrogram::build(const SongSamples& song, const std::atomic<bool>* cancel,
                        const std::function<void(double)>& progress) {
  cells_.clear();
  frames_ = 0;
  if (!song.stereo || song.frames == 0 || song.rate <= 0 || fft_size < 16 || bands < 1)
    return false;
  rate_ = song.rate;
  const auto hop = std::max<std::size_t>(1, std::size_t(std::llround(hop_seconds * song.rate)));
  // Taken from the rounded hop, so frame_time does not drift: at 22050 Hz, 0.01 s becomes 221
  // samples, or about 0.010023 s.
  hop_ = double(hop) / song.rate;
  const int frames = int(song.frames / hop) + 1;
  // Which bands each FFT bin feeds; a band narrower than a bin takes the bin under its centre.
  const int bins = fft_size / 2 + 1;
  // -1 marks a bin that feeds no band; bin 0, the constant offset, stays that way.
  std::vector<int> band_of_bin(static_cast<std::size_t>(bins), -1);
  for (int i = 1; i < bins; ++i) {
    const double hz = double(i) * song.rate / fft_size;
    if (hz >= low_hz && hz < high_hz) band_of_bin[std::size_t(i)] = band_of(hz);
  }
  std::vector<int> centre_bin(static_cast<std::size_t>(bands));
  for (int b = 0; b < bands; ++b) {
    // The geometric mean is the middle in pitch. At 44100 Hz with 2048 points, band 0 covers about
    // 30 to 31.5 Hz, no bin lies inside, and its centre rounds to bin 1.
    const double mid = std::sqrt(band_low_hz(b) * band_low_hz(b + 1));
    centre_bin[std::size_t(b)] =
        std::clamp(int(std::lround(mid * fft_size / song.rate)), 1, bins - 1);
  }
  cells_.assign(std::size_t(frames) * std::size_t(bands), 0);
  Fft fft(fft_size);
  std::vector<float> mag, band(static_cast<std::size_t>(bands));
  const int half = fft_size / 2;
  const int slice = std::max(1, frames / 100);
  for (int f = 0; f < frames; ++f) {
    if (f % slice == 0) {
      if (cancel && cancel->load(std::memory_order_relaxed)) {
        cells_.clear();
        return false;
      }
      if (progress) progress(double(f) / frames);
    }
    // Frames are centred on their time, so the first and last windows reach past the song and read
    // zeros there.
    const auto centre = std::int64_t(f) * std::int64_t(hop);
    for (int i = 0; i < fft_size; ++i) {
      const std::int64_t at = centre - half + i;
      const float v = at >= 0 && at < std::int64_t(song.frames) ? song.mono(std::size_t(at)) : 0.f;
      fft.in[i] = v * fft.window[std::size_t(i)];
    }
    fft.run(mag);
    std::fill(band.begin(), band.end(), 0.f);
    for (int i = 1; i < bins; ++i)
      if (int b = band_of_bin[std::size_t(i)]; b >= 0)
        band[std::size_t(b)] = std::max(band[std::size_t(b)], mag[std::size_t(i)]);
    std::uint8_t* out = cells_.data() + std::size_t(f) * std::size_t(bands);
    for (int b = 0; b < bands; ++b) {
      float m = band[std::size_t(b)];
      if (m == 0.f) m = mag[std::size_t(centre_bin[std::size_t(b)])];
      // -80 dB .. 0 dB onto 0 .. 255.
      const double db = 20 * std::log10(std::max(1e-9f, m));
      // A magnitude of 0.1 is -20 dB, which gives 60 / 80 * 255, stored as 191. Silence is floored
      // at 1e-9, or -180 dB, and clamps to 0.
      out[b] = std::uint8_t(std::clamp((db + 80) / 80 * 255, 0.0, 255.0));
    }
  }
  frames_ = frames;
  if (progress) progress(1.0);
  return true;
}

}  // namespace audio_aids
