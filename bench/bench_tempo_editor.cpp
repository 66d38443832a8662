// A tempo change made in the editor's tempo section on the big synthetic chart (1,000 lines,
// 100,000 notes): the first entry's tempo replaced, an entry added mid-chart and removed again.
// Each is one call of the tempo editor, which retimes the whole chart (reload_times) and lists
// its cards again. Set ORVALITH_BENCH_CHART to a chart folder to use another chart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "chart_gen.h"
#include "core/play_scene.h"
#include "editor/model/tempo_editor.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

core::PlayScene& scene() {
  static std::unique_ptr<core::PlayScene> ps = [] {
    auto s = std::make_unique<core::PlayScene>();
    const fs::path dir = bench::bench_chart_folder();
    if (auto r = s->load_chart_file((dir / "chart.json").string()); !r) {
      std::fprintf(stderr, "bench: %s\n", r.error.c_str());
      std::exit(1);
    }
    Game.current_time = 30;
    s->update_model(1.0 / 60);
    return s;
  }();
  return *ps;
}

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The first entry edited and added again with another tempo: every time of the chart moves.
void BM_TempoEditorReplaceFirst(benchmark::State& state) {
  core::PlayScene& ps = scene();
  editor::TempoEditor ed(ps);
  ed.load_data();
  const double original = Game.bpm_list.front().bpm;
  bool flip = false;
  double total = 0;
  for (auto _ : state) {
    flip = !flip;
    ed.edit(0);
    ed.input_bpm = flip ? original * 1.25 : original;
    auto t0 = Clock::now();
    bool ok = ed.add_new_bpm();
    double ms = ms_since(t0);
    if (!ok) state.SkipWithError("the tempo editor refused the change");
    state.SetIterationTime(ms / 1000);
    total += ms;
  }
  if (flip) {
    ed.edit(0);
    ed.input_bpm = original;
    ed.add_new_bpm();
  }
  state.counters["change_ms"] = total / state.iterations();
}

// An entry added between two others, then its card removed: two retimings per iteration.
void BM_TempoEditorAddRemove(benchmark::State& state) {
  core::PlayScene& ps = scene();
  editor::TempoEditor ed(ps);
  ed.load_data();
  double add = 0, remove = 0;
  for (auto _ : state) {
    ed.input_start = {100, 1, 4};
    ed.input_bpm = 175;
    auto t0 = Clock::now();
    bool added = ed.add_new_bpm();
    double a = ms_since(t0);
    int id = -1;
    for (const auto& c : ed.cards())
      if (c.start_time == core::BeatTime{100, 1, 4}) id = c.id;
    t0 = Clock::now();
    bool removed = added && id > 0 && ed.remove(id);
    double r = ms_since(t0);
    if (!removed) state.SkipWithError("the entry was not added and removed");
    state.SetIterationTime((a + r) / 1000);
    add += a;
    remove += r;
  }
  state.counters["add_ms"] = add / state.iterations();
  state.counters["remove_ms"] = remove / state.iterations();
}

}  // namespace

BENCHMARK(BM_TempoEditorReplaceFirst)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TempoEditorAddRemove)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
