// Mixer work per audio period (512 frames at 48 kHz): a 44.1 kHz song, resampled at the given
// rate (or time-stretched, keeping its pitch), under N overlapping hit sounds. Time per iteration
// = µs per period; period_pct is the mix's time as a share (%) of the period's 10.7 ms of sound,
// and worst_us the slowest single period (the stretcher works in blocks, so some cost more).
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace {

void BM_MixPeriod(benchmark::State& state) {
  const int hits = static_cast<int>(state.range(0));
  const double rate = state.range(1) / 100.0;
  platform::Mixer m(48000);
  m.set_song(platform::make_tone(440, 600, 44100, 0.4));  // long enough never to end
  m.set_pitch(rate);
  m.set_keep_pitch(state.range(2) != 0);
  m.play();
  auto hit = platform::make_tone(1760, 0.5, 48000, 0.6);
  std::vector<float> out(512 * 2);
  for (int i = 0; i < hits; ++i) m.play_sound(hit, 0.8f);
  for (int i = 0; i < 8; ++i) m.mix(out.data(), 512);  // resampler warmed up
  double worst = 0, total = 0;
  for (auto _ : state) {
    // A hit lasts ~47 periods; top the voices up outside the timed part when some end.
    if (m.active_sounds() < hits) {
      state.PauseTiming();
      while (m.active_sounds() < hits) m.play_sound(hit, 0.8f);
      state.ResumeTiming();
    }
    const auto t0 = std::chrono::steady_clock::now();
    m.mix(out.data(), 512);
    benchmark::DoNotOptimize(out.data());
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    worst = std::max(worst, us);
    total += us;
  }
  constexpr double kPeriodUs = 512 * 1e6 / 48000;
  state.counters["period_pct"] =
      benchmark::Counter(total / kPeriodUs * 100, benchmark::Counter::kAvgIterations);
  state.counters["worst_us"] = worst;
}

// Decoding a 3-minute 44.1 kHz stereo song in full, as opening a chart does.
void BM_DecodeSong(benchmark::State& state) {
  const bool mp3 = state.range(0) == 1;
  std::string path =
      (std::filesystem::temp_directory_path() /
       ("orvalith_bench_song_" + std::to_string(::getpid()) + (mp3 ? ".mp3" : ".ogg")))
          .string();
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format =
      mp3 ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    state.SkipWithError("cannot encode the test song");
    return;
  }
  std::vector<float> buf(44100 * 2);
  for (int s = 0; s < 180; ++s) {
    for (int i = 0; i < 44100; ++i)
      buf[2 * i] = buf[2 * i + 1] = 0.3f * std::sin((s * 44100 + i) * 0.05f);
    sf_writef_float(f, buf.data(), 44100);
  }
  sf_close(f);
  for (auto _ : state) {
    auto song = platform::get_stream(path);
    benchmark::DoNotOptimize(song);
  }
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_DecodeSong)->ArgName("mp3")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixPeriod)
    ->ArgNames({"hits", "rate_pct", "keep_pitch"})
    ->Args({32, 125, 0})
    ->Args({0, 125, 0})
    ->Args({32, 100, 0})
    ->Args({0, 100, 0})
    ->Args({32, 50, 1})
    ->Args({32, 75, 1})
    ->Args({32, 125, 1})
    ->Args({0, 75, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
