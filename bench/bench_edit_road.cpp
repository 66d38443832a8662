// The edit road on the generated chart (1,000 lines, 100,000 notes): one note added and removed
// with history, and a 1,000-note paste with its undo and redo. Set ORVALITH_BENCH_CHART to a
// chart folder to use another chart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "chart_gen.h"
#include "core/chart_file.h"
#include "core/play_scene.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/undo_redo.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Editor {
  core::PlayScene ps;
  std::unique_ptr<editor::EditorState> state;
  editor::UndoRedoManager history;
  std::unique_ptr<editor::NoteEventManager> road;
};

Editor& shared_editor() {
  static std::unique_ptr<Editor> e = [] {
    fs::path dir;
    if (const char* env = std::getenv("ORVALITH_BENCH_CHART")) {
      dir = env;
    } else {
      dir = fs::temp_directory_path() / "orvalith_bench_chart";
      if (!fs::exists(dir / "chart.json")) bench::ChartGen(bench::GenOptions{}).write_folder(dir);
    }
    auto ed = std::make_unique<Editor>();
    auto r = ed->ps.load_chart_file((dir / "chart.json").string());
    if (!r) std::abort();
    ed->state = std::make_unique<editor::EditorState>(ed->ps);
    ed->road = std::make_unique<editor::NoteEventManager>(*ed->state, ed->history);
    return ed;
  }();
  Game.PS = &e->ps;
  return *e;
}

core::NotePtr fresh_note(int quarter) {
  auto n = std::make_shared<core::Note>();
  n->type = 1 + quarter % 4;
  n->set_start_time(core::BeatTime(quarter / 4, quarter % 4, 4));
  n->set_end_time(n->start_time);
  n->position_x = (quarter % 13) * 50.0 - 300.0;
  return n;
}

// One tap: a note into the middle of a busy line, then its removal, both recorded.
void BM_AddRemoveOneNote(benchmark::State& st) {
  Editor& e = shared_editor();
  core::JudgeLine& line = *e.ps.lines_list[e.ps.lines_list.size() / 2];
  int q = 0;
  for (auto _ : st) {
    auto n = fresh_note(400 + (q++ % 800));
    auto t0 = Clock::now();
    e.road->add_note(n, line);
    e.road->remove_note(n, line);
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count() / 2);
    if (e.history.size() > 10000) e.history.clear();
  }
  e.history.clear();
  st.SetLabel("per note (add or remove)");
}
BENCHMARK(BM_AddRemoveOneNote)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A 1,000-note paste onto one line, its undo and its redo (Arg: 0 paste, 1 undo, 2 redo).
void BM_Paste1000(benchmark::State& st) {
  Editor& e = shared_editor();
  core::JudgeLine& line = *e.ps.lines_list[7];
  for (auto _ : st) {
    std::vector<core::NotePtr> block;
    for (int i = 0; i < 1000; ++i) block.push_back(fresh_note(i * 3));
    double ms = 0;
    auto t0 = Clock::now();
    e.road->add_note(block, line);
    if (st.range(0) == 0) ms = std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    e.history.undo();
    if (st.range(0) == 1) ms = std::chrono::duration<double>(Clock::now() - t0).count();
    t0 = Clock::now();
    e.history.redo();
    if (st.range(0) == 2) ms = std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(ms);
    e.history.undo();
    e.history.clear();
  }
}
BENCHMARK(BM_Paste1000)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
