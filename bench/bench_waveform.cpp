// One frame of the song's waveform beside the note timeline, for a 10-minute song: the rows
// read from the peak pyramid and written into an ImGui draw list, at zooms from the whole song
// on screen to a few milliseconds per pixel. And the pyramid's build itself.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <thread>

#include "audio_aids/peak_pyramid.h"
#include "core/beat_time.h"
#include "editor/model/shower.h"
#include "editor/waveform_view.h"
#include "platform/audio.h"

namespace {

std::shared_ptr<platform::SoundData> song() {
  static auto s = [] {
    auto t = platform::make_tone(220, 600, 44100, 0.6);
    // Some shape, so rows differ.
    for (std::size_t i = 0; i < t->frames(); ++i) {
      const float env = 0.3f + 0.7f * float((i / 22050) % 7) / 6;
      t->samples[2 * i] *= env;
      t->samples[2 * i + 1] *= env;
    }
    return t;
  }();
  return s;
}

audio_aids::SongSamples samples() {
  auto s = song();
  return {s, s->samples.data(), s->frames(), s->rate};
}

void BM_WaveformFrame(benchmark::State& state) {
  static editor::WaveformView* view = [] {
    auto* v = new editor::WaveformView;
    v->analysis.start(samples());
    while (!v->analysis.pyramid()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return v;
  }();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(1920, 1080);
  io.Fonts->Build();
  editor::Shower shower;
  shower.width = 690;
  shower.height = 1000;
  shower.beat_space = state.range(0) / 1000.0;
  const editor::StripRect rect{300, 80, 690, 1000};
  double t = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ImGui::NewFrame();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    t += 1.0 / 60;
    if (t > 600) t = 0;
    Game.current_time = t;
    state.ResumeTiming();
    view->draw(dl, rect, shower, 1.0, 0.0);
    benchmark::DoNotOptimize(dl->VtxBuffer.Data);
    state.PauseTiming();
    ImGui::EndFrame();
    state.ResumeTiming();
  }
  ImGui::DestroyContext();
}
// beat_space x 1000: 0.001 shows 1000 s on 1000 px (the whole song), 1.2 the default, 40 a few
// hundred samples per pixel.
BENCHMARK(BM_WaveformFrame)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1200)
    ->Arg(40000)
    ->Unit(benchmark::kMicrosecond);

void BM_PeakPyramidBuild(benchmark::State& state) {
  for (auto _ : state) {
    audio_aids::PeakPyramid p;
    p.build(samples());
    benchmark::DoNotOptimize(p.level(0).data());
  }
}
BENCHMARK(BM_PeakPyramidBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
