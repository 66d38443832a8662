// Edits of the big synthetic chart (1,000 lines, 100,000 notes): one note removed and filed
// again, a 1,000-note batch removed and added, reload_times after a tempo change, deleting a line
// that has children (and putting it back, untimed), and the first frame after an edit.
// Set ORVALITH_BENCH_CHART to a chart folder to use another chart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "chart_gen.h"
#include "core/play_scene.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// Loads the chart on first call and shares it between all benchmarks here, so each of them has to
// leave the chart as it found it.
core::PlayScene& scene() {
  static std::unique_ptr<core::PlayScene> ps = [] {
    fs::path dir;
    if (const char* env = std::getenv("ORVALITH_BENCH_CHART")) {
      dir = env;
    } else {
      dir = fs::temp_directory_path() / "orvalith_bench_chart";
      // A chart already in the temporary folder is reused. After a change to the generator the
      // folder has to be deleted before the new chart is measured.
      if (!fs::exists(dir / "chart.json")) bench::ChartGen(bench::GenOptions{}).write_folder(dir);
    }
    auto s = std::make_unique<core::PlayScene>();
    auto r = s->load_chart_file((dir / "chart.json").string());
    if (!r) {
      std::fprintf(stderr, "bench: %s\n", r.error.c_str());
      std::exit(1);
    }
    Game.current_time = 30;
    // Runs the first frame after loading here, so that no benchmark pays for it.
    s->update_model(1.0 / 60);
    return s;
  }();
  return *ps;
}

// One generator serves all benchmarks, so the notes a benchmark picks also depend on which ones
// ran before it.
std::mt19937& rng() {
  static std::mt19937 g(11);
  return g;
}

void BM_OneNoteRemoveAdd(benchmark::State& state) {
  core::PlayScene& ps = scene();
  double removed = 0, added = 0;
  for (auto _ : state) {
    core::NotePtr n = ps.notes_list[rng()() % ps.notes_list.size()];
    // The line is taken before the removal, so the note goes back to the line it came from; n
    // keeps the note alive in between.
    core::JudgeLine& line = *n->from_line_node;
    auto t0 = Clock::now();
    line.remove_note(n);
    double r = us_since(t0);
    t0 = Clock::now();
    line.add_note(n);
    double a = us_since(t0);
    // Manual time is given in seconds, hence the division. The reported time is removal plus
    // adding; the counters split the two.
    state.SetIterationTime((r + a) / 1e6);
    removed += r;
    added += a;
  }
  state.counters["remove_us"] = removed / state.iterations();
  state.counters["add_us"] = added / state.iterations();
}

void BM_Batch1000(benchmark::State& state) {
  core::PlayScene& ps = scene();
  double removed = 0, added = 0;
  for (auto _ : state) {
    std::vector<core::NotePtr> batch;
    // Leaves room for 1,000 picks two apart, so the chart needs more than 2,000 notes. With
    // 100,000 notes, from is at most 97,999 and the last pick at most 99,997.
    std::size_t from = rng()() % (ps.notes_list.size() - 2000);
    for (std::size_t i = 0; i < 1000; ++i) batch.push_back(ps.notes_list[from + 2 * i]);
    auto t0 = Clock::now();
    std::size_t gone = ps.remove_notes(batch);
    double r = us_since(t0);
    t0 = Clock::now();
    std::size_t back = ps.add_notes(batch);
    double a = us_since(t0);
    // The picks are all different notes, so both counts must be exactly 1,000; anything else would
    // mean the timing covers less work than stated.
    if (gone != 1000 || back != 1000) state.SkipWithError("batch did not file every note");
    state.SetIterationTime((r + a) / 1e6);
    removed += r;
    added += a;
  }
  state.counters["remove_ms"] = removed / state.iterations() / 1000;
  state.counters["add_ms"] = added / state.iterations() / 1000;
}

void BM_ReloadTimesAfterTempoChange(benchmark::State& state) {
  core::PlayScene& ps = scene();
  // A copy, so that the tempo can be put back after the loop.
  const core::BpmList original = Game.bpm_list;
  core::BpmList faster = original;
  for (auto& p : faster) p.bpm *= 1.25;
  bool flip = false;
  double total = 0;
  for (auto _ : state) {
    // Alternating between the two lists makes each call a real change of tempo, for example 120 to
    // 150 and back.
    flip = !flip;
    auto t0 = Clock::now();
    auto r = ps.set_bpm_list(flip ? faster : original);
    double us = us_since(t0);
    if (!r) state.SkipWithError(r.error.c_str());
    state.SetIterationTime(us / 1e6);
    total += us;
  }
  // After an odd number of iterations the faster list is still in force and would carry over into
  // later benchmarks.
  if (flip) ps.set_bpm_list(original);
  state.counters["reload_ms"] = total / state.iterations() / 1000;
}

void BM_DelectLineWithChildren(benchmark::State& state) {
  core::PlayScene& ps = scene();
  int index = -1;
  std::size_t most = 0;
  // Finds the line with the most children, the first one on a tie. This compares every line with
  // every other, about 1,000,000 checks for 1,000 lines, but runs once and untimed.
  for (std::size_t i = 0; i < ps.lines_list.size(); ++i) {
    std::size_t kids = 0;
    for (auto& l : ps.lines_list) kids += l->father == static_cast<int>(i);
    if (kids > most) most = kids, index = static_cast<int>(i);
  }
  if (index < 0) {
    state.SkipWithError("no line has children");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    core::LineRemoval r = ps.delect_line(index);
    double us = us_since(t0);
    state.SetIterationTime(us / 1e6);
    total += us;
    // Manual time already leaves the restoring out; the pause keeps it out of the CPU time as
    // well.
    state.PauseTiming();
    // Putting the line back at its old index with its orphans restores the parent links, so index
    // names the same line with the same children in the next iteration.
    if (!r.ok || !ps.insert_line(r.index, r.line, r.orphans)) state.SkipWithError("delete failed");
    state.ResumeTiming();
  }
  state.counters["children"] = static_cast<double>(most);
  state.counters["delete_ms"] = total / state.iterations() / 1000;
}

// What the screen pays once after an edit: every note brought to its fresh-load state.
void BM_FrameAfterEdit(benchmark::State& state) {
  core::PlayScene& ps = scene();
  double total = 0;
  for (auto _ : state) {
    // Marked again in each iteration, as otherwise only the first frame would be one after an
    // edit. The clock is not moved, so no playback progress is mixed in.
    ps.mark_edited();
    auto t0 = Clock::now();
    ps.update_model(1.0 / 60);
    double us = us_since(t0);
    state.SetIterationTime(us / 1e6);
    total += us;
  }
  state.counters["frame_ms"] = total / state.iterations() / 1000;
}

}  // namespace

// With no unit set, this and the batch benchmark print their time in nanoseconds, while their
// counters are in microseconds and milliseconds.
BENCHMARK(BM_OneNoteRemoveAdd)->UseManualTime()->Iterations(2000);
BENCHMARK(BM_Batch1000)->UseManualTime()->Iterations(50);
BENCHMARK(BM_ReloadTimesAfterTempoChange)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelectLineWithChildren)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAfterEdit)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
