// Mixer work per audio period (512 frames at 48 kHz): a 44.1 kHz song, resampled at the given
// rate, under N overlapping hit sounds. Time per iteration = µs per period.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio.h"

namespace {

void BM_MixPeriod(benchmark::State& state) {
  const int hits = static_cast<int>(state.range(0));
  const double rate = state.range(1) / 100.0;
  platform::Mixer m(48000);
  m.set_song(platform::make_tone(440, 600, 44100, 0.4));  // long enough never to end
  m.set_pitch(rate);
  m.play();
  auto hit = platform::make_tone(1760, 0.5, 48000, 0.6);
  std::vector<float> out(512 * 2);
  for (int i = 0; i < hits; ++i) m.play_sound(hit, 0.8f);
  for (int i = 0; i < 8; ++i) m.mix(out.data(), 512);  // resampler warmed up
  for (auto _ : state) {
    // A hit lasts ~47 periods; top the voices up outside the timed part when some end.
    if (m.active_sounds() < hits) {
      state.PauseTiming();
      while (m.active_sounds() < hits) m.play_sound(hit, 0.8f);
      state.ResumeTiming();
    }
    m.mix(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(BM_MixPeriod)
    ->ArgNames({"hits", "rate_pct"})
    ->Args({32, 125})
    ->Args({0, 125})
    ->Args({32, 100})
    ->Args({0, 100})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
