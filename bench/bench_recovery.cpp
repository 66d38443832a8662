// The main thread's share of one recovery copy on the shared generated chart (bench/chart_gen.h:
// 1,000 lines, 100,000 notes): finding the changed lines and writing their records, after the
// edits a charter makes (a note added, a line deleted so most parents renumber, an undo on
// another line). Beside it: the worker's share (joining and writing the file) and, for scale,
// the whole chart text that a plain snapshot would have to write.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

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

// This thread's CPU time: on a loaded machine the wall time also counts the time the
// thread waited for a core.
double thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

double micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The median and the 90th percentile of `v` (microseconds) as counters named `what`_p50/_p90.
void percentiles(benchmark::State& st, const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  auto at = [&v](double q) {
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
  };
  st.counters[std::string(what) + "_p50_us"] = at(0.5);
  st.counters[std::string(what) + "_p90_us"] = at(0.9);
}

// One copy after `edit`, timed on the main thread only: the write's own call (the iteration
// time), and beside it the frame before it that sees the edit (the tracker's look at the
// history, the line list and a slice of the counts).
template <typename Edit>
void copies(benchmark::State& st, Edit&& edit) {
  Setup& s = setup();
  int k = 0;
  std::vector<double> writes, frames, cpus;
  for (auto _ : st) {
    s.tracker().writer().wait_idle();
    edit(s, k++);
    auto t0 = std::chrono::steady_clock::now();
    s.ws->advance(0, false);
    frames.push_back(micros(std::chrono::steady_clock::now() - t0));
    // The editor waits for the display between frames; the write comes in a later frame.
    // Without the wait the edit's own work spends the thread's turn and a loaded machine
    // takes the core away in the middle of the write.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto t1 = std::chrono::steady_clock::now();
    double c1 = thread_cpu_us();
    benchmark::DoNotOptimize(s.tracker().write_now());
    double c2 = thread_cpu_us();
    auto t2 = std::chrono::steady_clock::now();
    cpus.push_back(c2 - c1);
    st.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    writes.push_back(micros(t2 - t1));
  }
  s.tracker().writer().wait_idle();
  percentiles(st, "write", writes);
  percentiles(st, "frame", frames);
  percentiles(st, "write_cpu", cpus);
  auto snap = s.tracker().snapshot();
  int whole = 0, heads = 0;
  for (const auto& l : snap.lines) (l.whole() ? whole : heads) += l.whole() || !l.head.empty();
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
