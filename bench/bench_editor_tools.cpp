// The editor's tools on the big synthetic chart (1,000 lines, 100,000 notes): paste of 1,000
// notes and 1,000 events and its undo, a batch copy of 10,000 events, and one frame of the ease
// picker's curve view and of the path recorder's drawing.
// Set ORVALITH_BENCH_CHART to a chart folder to use another chart.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_set>

#include "chart_gen.h"
#include "core/messages.h"
#include "core/note.h"
#include "core/play_scene.h"
#include "editor/ease_picker_view.h"
#include "editor/model/batch_copy.h"
#include "editor/model/clipboard.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/undo_redo.h"
#include "editor/path_recorder_view.h"

namespace {

namespace fs = std::filesystem;

// The chart with the editor model on top of it. State and road are pointers because they are built
// from the scene only after the chart has loaded.
struct Editor {
  core::PlayScene ps;
  std::unique_ptr<editor::EditorState> state;
  std::unique_ptr<editor::NoteEventManager> road;
  editor::UndoRedoManager history;

  Editor() {
    fs::path dir;
    if (const char* env = std::getenv("ORVALITH_BENCH_CHART")) {
      dir = env;
    } else {
      dir = fs::temp_directory_path() / "orvalith_bench_chart";
      if (!fs::exists(dir / "chart.json")) bench::ChartGen(bench::GenOptions{}).write_folder(dir);
    }
    // Reads the file unchanged, in binary, and loads it from memory as text.
    std::ifstream in(dir / "chart.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto r = ps.load_chart_text(text.str(), "chart.json");
    if (!r) std::abort();
    state = std::make_unique<editor::EditorState>(ps);
    road = std::make_unique<editor::NoteEventManager>(*state, history);
  }
};

// One editor serves all chart benchmarks, so each one removes what it added before the next
// iteration or benchmark.
Editor& chart() {
  static Editor e;
  return e;
}

// 1,000 notes and 1,000 x events in the clipboard, a beat apart.
void fill_clipboard(Editor& e) {
  e.state->clip_board.clear();
  const core::JudgeLine& src = *e.ps.lines_list[0];
  for (int i = 0; i < 1000; ++i) {
    // Cycles through the line's notes when it has fewer than 1,000: with 400 notes, i = 400 takes
    // the first again. The line needs at least one note. Duplicates are used so that the new times
    // do not touch the chart's own notes.
    core::NotePtr n =
        core::note_duplicate(*src.notes[static_cast<std::size_t>(i) % src.notes.size()]);
    n->set_start_time({i, 0, 1});
    // The end is set to the start, so a held note loses its length in the clipboard.
    n->set_end_time({i, 0, 1});
    e.state->clip_board.notes.push_back(n);
    auto ev = std::make_shared<core::Event>();
    ev->type = core::Channel::x;
    ev->set_start_time({i, 0, 1});
    ev->set_end_time({i, 1, 2});
    ev->start_value = i;
    e.state->clip_board.events.push_back(ev);
  }
}

void BM_Paste(benchmark::State& st) {
  Editor& e = chart();
  fill_clipboard(e);
  editor::ClipBoardManager clip(*e.state, *e.road);
  for (auto _ : st) {
    clip.paste();
    clip.confirm_paste({2000, 0, 1});
    st.PauseTiming();
    // One paste records two history steps, events and notes, so two undos are needed; with only
    // one, leftovers would pile up in the chart and slow later iterations.
    e.history.undo();
    e.history.undo();
    DebugLayer.reset();
    st.ResumeTiming();
  }
}
BENCHMARK(BM_Paste)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PasteUndo(benchmark::State& st) {
  Editor& e = chart();
  fill_clipboard(e);
  editor::ClipBoardManager clip(*e.state, *e.road);
  for (auto _ : st) {
    // The reverse of BM_Paste: here the paste is setup and only the two undos are timed.
    st.PauseTiming();
    clip.paste();
    clip.confirm_paste({2000, 0, 1});
    DebugLayer.reset();
    st.ResumeTiming();
    e.history.undo();  // the events
    e.history.undo();  // the notes
  }
}
BENCHMARK(BM_PasteUndo)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BatchCopy10k(benchmark::State& st) {
  Editor& e = chart();
  e.state->clip_board.clear();
  for (int i = 0; i < 100; ++i) {
    auto ev = std::make_shared<core::Event>();
    ev->type = core::Channel::x;
    // The source block is 100 half-beat events, one on each beat from 3000 to 3099.
    ev->set_start_time({3000 + i, 0, 1});
    ev->set_end_time({3000 + i, 1, 2});
    e.state->clip_board.events.push_back(ev);
  }
  editor::BatchCopy batch(*e.state);
  batch.cycle = 101;  // 100 repetitions of 100 events
  // The step equals the block's length, so a copy shifted by one step starts at beat 3100,
  // directly behind the block, and does not overlap it.
  batch.time_add_start = batch.time_add_end = "100 0 1";
  batch.value_add[core::Channel::x] = {"5", "5"};
  core::EventLayer& layer = *e.ps.lines_list[0]->layer(0);
  long long made = 0;
  for (auto _ : st) {
    st.PauseTiming();
    // The cleanup does not use the history. It remembers the events present before the run by
    // address, and whatever is new afterwards is a copy to remove.
    std::unordered_set<const core::Event*> before;
    for (auto& ev : layer.channel(core::Channel::x)->list) before.insert(ev.get());
    st.ResumeTiming();
    made = batch.run();
    st.PauseTiming();
    // The copies are gathered first and removed in a second loop, because removing from the list
    // while walking it would break the iteration.
    std::vector<core::EventPtr> added;
    for (auto& ev : layer.channel(core::Channel::x)->list)
      if (!before.count(ev.get())) added.push_back(ev);
    for (auto& ev : added) layer.remove_event(ev);
    DebugLayer.reset();
    st.ResumeTiming();
  }
  // The count from the last run, not a sum over all iterations.
  st.counters["copies"] = static_cast<double>(made);
}
BENCHMARK(BM_BatchCopy10k)->Unit(benchmark::kMillisecond)->Iterations(10);

// A bare ImGui context with its font atlas: the draw lists are built, never rendered.
struct Gui {
  Gui() {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1920, 1080);
    unsigned char* px;
    int w, h;
    // Called for its side effect of building the font atlas, which ImGui needs before a new frame;
    // the pixels themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    ImGui::NewFrame();
  }
  // Returns the same list each time, emptied but with its memory kept, so later frames do not pay
  // for growing the buffers. The reset also clears the clip and texture stacks, so both have to be
  // pushed again before drawing.
  ImDrawList* list() {
    static ImDrawList dl(ImGui::GetDrawListSharedData());
    dl._ResetForNewFrame();
    dl.PushClipRectFullScreen();
    dl.PushTextureID(ImGui::GetIO().Fonts->TexID);
    return &dl;
  }
};

Gui& gui() {
  static Gui g;
  return g;
}

void BM_CurveViewFrame(benchmark::State& st) {
  Gui& g = gui();
  editor::EasePicker picker(360, 360);
  // The curve is set up once before the loop, so only drawing an unchanged curve is measured.
  picker.mode_changed(1);
  picker.move_point({40, 300}, true);
  for (auto _ : st) {
    ImDrawList* dl = g.list();
    editor::ui::EasePickerView::draw_curve(dl, ImVec2(100, 100), picker);
    benchmark::DoNotOptimize(dl->VtxBuffer.Size);
  }
}
BENCHMARK(BM_CurveViewFrame)->Unit(benchmark::kMicrosecond);

void BM_CurveResample(benchmark::State& st) {
  editor::EasePicker picker(360, 360);
  int n = 1;
  for (auto _ : st) {
    // Steps through 2, 3, up to 31, then 1, so the index stays within 1 to 31 and each iteration
    // loads a different curve from the last.
    picker.load_button_index(n = n % 31 + 1);
    benchmark::DoNotOptimize(picker.points().data());
  }
}
BENCHMARK(BM_CurveResample)->Unit(benchmark::kMicrosecond);

// A ten-second drawing sampled every frame: 600 raw points, then the finished picture.
void BM_RecorderFrame(benchmark::State& st) {
  Gui& g = gui();
  editor::MousePath path;
  path.press({960, 540}, 0);
  for (int i = 1; i <= 600; ++i) {
    // Draws a spiral of three turns around (960, 540) whose radius grows from 0 to 400. Halfway,
    // at i = 300, the radius is 200 and the point is (760, 540).
    double a = i / 600.0 * 6 * 3.14159265;
    path.move({960 + 400 * std::cos(a) * i / 600, 540 + 400 * std::sin(a) * i / 600}, i / 60.0);
  }
  // Only Arg 1 finishes the drawing; Arg 0 leaves it as still being recorded, so the raw points
  // are what gets drawn.
  if (st.range(0) == 1) path.release(10.0);
  double t = 0;
  for (auto _ : st) {
    ImDrawList* dl = g.list();
    // The time moves on by one frame per iteration, as it would on screen.
    editor::ui::PathRecorderView::draw_path(dl, ImVec2(0, 0), path, t += 1.0 / 60);
    benchmark::DoNotOptimize(dl->VtxBuffer.Size);
  }
}
BENCHMARK(BM_RecorderFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RecorderSmooth(benchmark::State& st) {
  for (auto _ : st) {
    // A new path each time, since release finishes it. The figure therefore covers recording the
    // 600 moves as well as the work done on release.
    editor::MousePath path;
    path.press({0, 0}, 0);
    for (int i = 1; i <= 600; ++i) path.move({i * 3.0, std::sin(i * 0.05) * 200}, i / 60.0);
    path.release(10.0);
    benchmark::DoNotOptimize(path.smooth_points.data());
  }
}
BENCHMARK(BM_RecorderSmooth)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
