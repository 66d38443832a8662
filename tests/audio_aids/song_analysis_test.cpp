// Waveform peaks, spectrum, tempo finding and tap tempo on generated signals whose answers are
// known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "audio_aids/peak_pyramid.h"
#include "audio_aids/spectrogram.h"
#include "audio_aids/tempo_finder.h"

namespace {

using audio_aids::Peak;
using audio_aids::PeakPyramid;
using audio_aids::SongSamples;

struct Signal {
  std::shared_ptr<std::vector<float>> data = std::make_shared<std::vector<float>>();
  int rate = 44100;
  SongSamples samples() const { return {data, data->data(), data->size() / 2, rate}; }
};

template <typename F>
Signal make(double seconds, int rate, F&& value) {
  Signal s;
  s.rate = rate;
  const auto n = static_cast<std::size_t>(seconds * rate);
  s.data->resize(n * 2);
  for (std::size_t i = 0; i < n; ++i)
    (*s.data)[2 * i] = (*s.data)[2 * i + 1] = value(double(i) / rate);
  return s;
}

Peak direct(const SongSamples& s, std::size_t a, std::size_t b) {
  Peak p{s.mono(a), s.mono(a)};
  for (std::size_t i = a; i < b; ++i) p.add({s.mono(i), s.mono(i)});
  return p;
}

TEST(PeakPyramid, EveryLevelAndRangeIsTheDirectMinAndMax) {
  // A tone under a slow swell and noise, and an odd length so the last peaks are short.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  Signal sig = make(3.3, 44100, [&](double t) {
    return float(0.6 * std::sin(2 * std::numbers::pi * 220 * t) * (0.5 + 0.5 * std::sin(t)) +
                 noise(rng));
  });
  const SongSamples s = sig.samples();
  PeakPyramid p;
  double last = -1;
  bool rising = true;
  ASSERT_TRUE(p.build(s, nullptr, [&](double f) {
    rising &= f >= last;
    last = f;
  }));
  EXPECT_TRUE(rising);
  EXPECT_EQ(last, 1.0);
  ASSERT_GT(p.level_count(), 10);
  EXPECT_EQ(p.level(p.level_count() - 1).size(), 1u);
  for (int k = 0; k < p.level_count(); ++k) {
    const std::size_t width = PeakPyramid::kBase << k;
    const auto& lv = p.level(k);
    ASSERT_EQ(lv.size(), (s.frames + width - 1) / width) << "level " << k;
    for (std::size_t i = 0; i < lv.size(); i += std::max<std::size_t>(1, lv.size() / 37)) {
      const Peak d = direct(s, i * width, std::min(s.frames, (i + 1) * width));
      EXPECT_EQ(lv[i].lo, d.lo) << "level " << k << " peak " << i;
      EXPECT_EQ(lv[i].hi, d.hi) << "level " << k << " peak " << i;
    }
  }
  std::uniform_int_distribution<std::size_t> at(0, s.frames - 1);
  for (int i = 0; i < 300; ++i) {
    std::size_t a = at(rng), b = at(rng);
    if (a > b) std::swap(a, b);
    b = std::min(s.frames, b + 1 + i % 5);
    const Peak d = direct(s, a, b), r = p.range(std::int64_t(a), std::int64_t(b));
    ASSERT_EQ(r.lo, d.lo) << a << ".." << b;
    ASSERT_EQ(r.hi, d.hi) << a << ".." << b;
  }
}

TEST(PeakPyramid, ColumnsOfAToneShowItsPeaksAtEveryZoomAndNothingPastTheSong) {
  Signal sig = make(10, 48000,
                    [](double t) { return float(0.5 * std::sin(2 * std::numbers::pi * 100 * t)); });
  PeakPyramid p;
  ASSERT_TRUE(p.build(sig.samples()));
  // Columns of a period and more, from samples (under 64 a column) to the upper levels.
  for (double step : {0.0011, 0.01, 0.05, 0.4, -0.02}) {
    const int n = std::abs(step) < 0.005
                      ? 200
                      : 20;  // a short column holds a period only with its neighbours
    std::vector<Peak> col(static_cast<std::size_t>(n));
    p.columns(1.0, step, n, col.data());
    Peak all = col[0];
    for (const Peak& c : col) all.add(c);
    EXPECT_NEAR(all.hi, 0.5, 0.001) << step;
    EXPECT_NEAR(all.lo, -0.5, 0.001) << step;
    if (std::abs(step) >= 0.01)
      for (const Peak& c : col) {
        EXPECT_NEAR(c.hi, 0.5, 0.001) << step;
        EXPECT_NEAR(c.lo, -0.5, 0.001) << step;
      }
  }
  // Zoomed in, a column is exactly the samples under it.
  std::vector<Peak> fine(8);
  p.columns(0.3001, 0.0005, 8, fine.data());
  for (int i = 0; i < 8; ++i) {
    const double c0 = (0.3001 + 0.0005 * i) * 48000;
    const Peak d = p.range(std::int64_t(std::floor(c0)), std::int64_t(std::ceil(c0 + 24)));
    EXPECT_EQ(fine[std::size_t(i)].lo, d.lo);
    EXPECT_EQ(fine[std::size_t(i)].hi, d.hi);
  }
  std::vector<Peak> out(3);
  p.columns(-5, 1, 3, out.data());  // before the song
  p.columns(12, 1, 1, out.data() + 2);
  for (const Peak& c : out) EXPECT_EQ(c.hi - c.lo, 0.f);
}

TEST(Spectrum, TwoTonesPeakAtTheirBins) {
  const int rate = 48000, n = 4096;
  const double f1 = 93 * double(rate) / n, f2 = 700 * double(rate) / n;  // on bins 93 and 700
  Signal sig = make(0.2, rate, [&](double t) {
    return float(0.5 * std::sin(2 * std::numbers::pi * f1 * t) +
                 0.2 * std::sin(2 * std::numbers::pi * f2 * t));
  });
  std::vector<float> mono(n);
  for (int i = 0; i < n; ++i) mono[std::size_t(i)] = sig.samples().mono(std::size_t(i));
  const std::vector<float> mag = audio_aids::spectrum_of(mono.data(), n);
  ASSERT_EQ(mag.size(), std::size_t(n / 2 + 1));
  // The two largest local maxima.
  std::vector<std::pair<float, int>> peaks;
  for (int i = 1; i < n / 2; ++i)
    if (mag[std::size_t(i)] > mag[std::size_t(i - 1)] &&
        mag[std::size_t(i)] >= mag[std::size_t(i + 1)])
      peaks.push_back({mag[std::size_t(i)], i});
  std::sort(peaks.rbegin(), peaks.rend());
  ASSERT_GE(peaks.size(), 2u);
  EXPECT_EQ(peaks[0].second, 93);
  EXPECT_EQ(peaks[1].second, 700);
  EXPECT_NEAR(mag[93], 0.5, 0.03);
  EXPECT_NEAR(mag[700], 0.2, 0.03);

  // In the spectrogram the two tones' bands are the loudest of every frame inside the signal.
  audio_aids::Spectrogram sg;
  Signal two = make(2, rate, [&](double t) {
    return float(0.5 * std::sin(2 * std::numbers::pi * 200 * t) +
                 0.4 * std::sin(2 * std::numbers::pi * 5000 * t));
  });
  ASSERT_TRUE(sg.build(two.samples()));
  EXPECT_NEAR(sg.frames(), 2 / sg.hop(), 2);
  // Each tone is loud in its own band (a low band is narrower than an FFT bin, so the tone also
  // fills its neighbours); the octaves between them stay quiet.
  const int b1 = sg.band_of(200), b2 = sg.band_of(5000);
  for (int f = 10; f < sg.frames() - 10; f += 17) {
    auto loudest = [&](int lo, int hi) {
      int m = 0;
      for (int b = std::max(0, lo); b <= std::min(sg.bands - 1, hi); ++b)
        m = std::max(m, int(sg.at(f, b)));
      return m;
    };
    EXPECT_GE(loudest(b1, b1), 220) << "frame " << f;
    EXPECT_GE(loudest(b2, b2), 220) << "frame " << f;
    EXPECT_LT(loudest(sg.band_of(400), sg.band_of(2500)), 120) << "frame " << f;
    EXPECT_LT(loudest(sg.band_of(8000), sg.bands), 120) << "frame " << f;
  }
}

// Clicks: a short decaying 2 kHz burst on each beat from `offset`.
Signal click_track(double bpm, double offset, double seconds, int rate) {
  const double period = 60 / bpm;
  return make(seconds, rate, [&](double t) {
    if (t < offset) return 0.f;
    const double since = std::fmod(t - offset, period);
    return since < 0.03
               ? float(0.8 * std::exp(-since * 150) * std::sin(2 * std::numbers::pi * 2000 * since))
               : 0.f;
  });
}

TEST(TempoFinder, AClickTrackGivesItsTempoAndFirstBeat) {
  struct Case {
    double bpm, offset;
    int rate;
  };
  for (const Case& c : {Case{128, 0.237, 44100}, Case{174, 0.05, 48000}, Case{90, 0.41, 44100}}) {
    const Signal sig = click_track(c.bpm, c.offset, 40, c.rate);
    double last = -1;
    const audio_aids::TempoGuess g =
        audio_aids::find_tempo(sig.samples(), nullptr, [&](double f) { last = f; });
    ASSERT_TRUE(g.ok) << c.bpm;
    EXPECT_NEAR(g.bpm, c.bpm, 0.5);
    EXPECT_NEAR(g.offset, c.offset, 0.010) << c.bpm;
    EXPECT_EQ(last, 1.0);
  }
  std::atomic<bool> stop{true};
  EXPECT_FALSE(audio_aids::find_tempo(click_track(128, 0, 5, 44100).samples(), &stop).ok);
  EXPECT_FALSE(audio_aids::find_tempo(SongSamples{}).ok);
}

TEST(TapTempo, TheTapsSlopeIsTheTempoAndAPauseStartsAgain) {
  audio_aids::TapTempo tap;
  EXPECT_EQ(tap.bpm(), 0);
  // Taps around every 0.5 s, a little early and late.
  const double jitter[] = {0, 0.02, -0.015, 0.01, -0.01, 0.0};
  for (int i = 0; i < 6; ++i) tap.tap(10 + 0.5 * i + jitter[i]);
  EXPECT_NEAR(tap.bpm(), 120, 2);
  tap.tap(20);  // after a pause
  EXPECT_EQ(tap.taps(), 1);
  EXPECT_EQ(tap.bpm(), 0);
  tap.tap(20.4);
  EXPECT_NEAR(tap.bpm(), 150, 1e-9);
}

}  // namespace
