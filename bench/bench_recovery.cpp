// The main thread's share of one recovery copy on the shared generated chart (bench/chart_gen.h:
// 1,000 lines, 100,000 notes): finding the changed lines and writing their records, after the
// edits a charter makes (a note added, a line deleted so most parents renumber, an undo on
// another line). Beside it: the worker's share (joining and writing the file) and, for scale,
// the whole chart text that a plain snapshot would have to write.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "base/files.h"
#include "chart_gen.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/play_scene.h"
#include "core/recovery.h"
#include "core/versions.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/workspace.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
  fs::path dir;
  core::ScriptedClock clock;
  std::unique_ptr<core::PlayScene> scene;
  std::unique_ptr<editor::EditorState> state;
  editor::UndoRedoManager history;
  std::unique_ptr<editor::NoteEventManager> road;
  std::unique_ptr<editor::Workspace> ws;
  editor::RecoveryTracker& tracker() { return *ws->recovery(); }
};

Setup& setup() {
  static Setup* s = [] {
    auto* x = new Setup;
    x->dir = fs::temp_directory_path() / "orvalith_bench_recovery_gen";
    fs::remove_all(x->dir);
    bench::ChartGen gen{bench::GenOptions{}};
    gen.write_folder(x->dir);
    DebugLayer.echo_to_stderr = false;
    Path.current_chart = x->dir.string();
    x->scene = std::make_unique<core::PlayScene>();
    x->scene->song = &x->clock;
    if (auto r = x->scene->open(); !r) std::fprintf(stderr, "open: %s\n", r.error.c_str());
    x->state = std::make_unique<editor::EditorState>(*x->scene);
    x->road = std::make_unique<editor::NoteEventManager>(*x->state, x->history);
    x->ws = std::make_unique<editor::Workspace>(*x->scene, *x->state, x->history, nullptr);
    x->ws->open(&x->clock);
    x->tracker().writer().wait_idle();
    return x;
  }();
  return *s;
}

core::NotePtr tap(double beat) {
  nlohmann::json r = core::Note::note_template();
  int whole = static_cast<int>(beat);
  r["start_time"] = r["end_time"] = {whole, static_cast<int>((beat - whole) * 4), 4};
  r["type"] = 1;
  return core::note_from_json(r, 1.0);
}

// One copy after `edit`, timed on the main thread only.
template <typename Edit>
void copies(benchmark::State& st, Edit&& edit) {
  Setup& s = setup();
  int k = 0;
  for (auto _ : st) {
    s.tracker().writer().wait_idle();
    edit(s, k++);
    s.ws->advance(0, false);  // the frame that sees the edit
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.tracker().write_now());
    st.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  s.tracker().writer().wait_idle();
  auto snap = s.tracker().snapshot();
  int whole = 0, heads = 0;
  for (const auto& l : snap.lines) (l.record ? whole : heads) += l.record || !l.head.is_null();
  st.counters["lines_whole"] = whole;
  st.counters["head_changes"] = heads;
}

void BM_CopyAfterAddingANote(benchmark::State& st) {
  copies(st, [](Setup& s, int k) {
    s.state->editing_line = k % 1000;
    s.road->add_note(tap(8 + (k % 400) * 0.25), *s.scene->lines_list[k % 1000]);
  });
}

void BM_CopyAfterUndoOnAnotherLine(benchmark::State& st) {
  copies(st, [](Setup& s, int k) {
    s.state->editing_line = (k * 37) % 1000;
    s.road->add_note(tap(9), *s.scene->lines_list[(k * 37) % 1000]);
    s.ws->advance(0, false);
    s.tracker().write_now();
    s.tracker().writer().wait_idle();
    s.state->editing_line = (k * 37 + 1) % 1000;
    s.history.undo();
  });
}

void BM_CopyAfterDeletingALine(benchmark::State& st) {
  copies(st, [](Setup& s, int) {
    if (s.scene->lines_list.size() > 2) s.scene->delect_line(0);
  });
}

// The worker's share of one copy: the file text and its atomic write.
void BM_WorkerWritesACopy(benchmark::State& st) {
  Setup& s = setup();
  s.road->add_note(tap(10), *s.scene->lines_list[5]);
  s.ws->advance(0, false);
  auto snap = s.tracker().snapshot();
  core::RecoveryBase base = core::hash_chart_file(s.dir.string(), "chart.json");
  const std::string path = core::keep_dir(s.dir.string()) + "bench.json";
  for (auto _ : st) {
    std::string text = core::recovery_text(snap, base, core::local_time_stamp());
    base::write_file_atomic(path, text);
    st.counters["bytes"] = static_cast<double>(text.size());
  }
}

// What a snapshot of the whole chart text would cost, for scale.
void BM_WholeChartText(benchmark::State& st) {
  Setup& s = setup();
  for (auto _ : st) benchmark::DoNotOptimize(core::write_chart_text(*s.scene).size());
}

// Timed by hand: only the write's own call, not the edit before it.
BENCHMARK(BM_CopyAfterAddingANote)->Unit(benchmark::kMicrosecond)->Iterations(200)->UseManualTime();
BENCHMARK(BM_CopyAfterUndoOnAnotherLine)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100)
    ->UseManualTime();
BENCHMARK(BM_CopyAfterDeletingALine)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50)
    ->UseManualTime();
BENCHMARK(BM_WorkerWritesACopy)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_WholeChartText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
