// Typing into a property field on the big synthetic chart (1,000 lines, 100,000 notes): one
// event's value or times taken through the event editor's handler, which files the event again,
// repairs it against its neighbours and, for a speed event, works the line's floors out again.
// Set ORVALITH_BENCH_CHART to a chart folder to use another chart.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "chart_gen.h"
#include "core/messages.h"
#include "core/play_scene.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/property_editors.h"
#include "editor/model/undo_redo.h"

namespace {

namespace fs = std::filesystem;

struct Chart {
  core::PlayScene ps;
  std::unique_ptr<editor::EditorState> state;
  std::unique_ptr<editor::NoteEventManager> road;
  std::unique_ptr<editor::PropertyPanelModel> panel;
  editor::UndoRedoManager history;

  Chart() {
    const fs::path dir = bench::bench_chart_folder();
    if (auto r = ps.load_chart_file((dir / "chart.json").string()); !r) {
      std::fprintf(stderr, "bench: %s\n", r.error.c_str());
      std::exit(1);
    }
    state = std::make_unique<editor::EditorState>(ps);
    road = std::make_unique<editor::NoteEventManager>(*state, history);
    panel = std::make_unique<editor::PropertyPanelModel>(*state, *road);
  }
  // Selects the middle event of channel c on layer 0 of line 0 and returns the event editor.
  editor::EventSubEditor& select(core::Channel c) {
    const auto& list = ps.lines_list[0]->layer(0)->channel(c)->list;
    state->clear_event_selection();
    state->select_events({list[list.size() / 2]});
    return panel->event_sub();
  }
};

Chart& chart() {
  static Chart c;
  return c;
}

// The end value of a speed ramp typed in: reload, repair, speed points and the line's floors.
void BM_SpeedValueEdit(benchmark::State& st) {
  Chart& c = chart();
  editor::EventSubEditor& e = c.select(core::Channel::undivided_speed);
  DebugLayer.echo_to_stderr = false;
  int i = 0;
  for (auto _ : st) {
    e.end_text = (++i & 1) ? "17.5" : "9.25";
    e.set_value(false);
    benchmark::DoNotOptimize(c.ps.lines_list[0]->notes.front()->floor_position);
  }
  if (c.history.size() != 0 || !e.event()) st.SkipWithError("the edit was recorded or lost");
}

// An x event's end typed a little later and back: filed again and cut back to its neighbour
// when it runs into it.
void BM_EventTimeEdit(benchmark::State& st) {
  Chart& c = chart();
  editor::EventSubEditor& e = c.select(core::Channel::x);
  const core::BeatTime end = e.event()->end_time;
  const std::string texts[2] = {
      core::Tools::array_beat_to_string(end),
      core::Tools::array_beat_to_string(*core::Tools::fraction_add_sub(end, {0, 1, 64}, true))};
  int i = 0;
  for (auto _ : st) {
    e.time_picker.end_text = texts[++i & 1];
    e.time_picker.end_time_enter(false);
    benchmark::DoNotOptimize(e.event()->end_time_second.get());
  }
  if (c.history.size() != 0 || !e.layer()) st.SkipWithError("the edit was recorded or lost");
}

// One note's x and size typed in: the note filed again on its line among 100,000 notes.
void BM_NoteFieldEdit(benchmark::State& st) {
  Chart& c = chart();
  const auto& notes = c.ps.lines_list[0]->notes;
  c.state->clear_note_selection();
  c.state->select_notes({notes[notes.size() / 2]});
  editor::NoteSubEditor& n = c.panel->note_sub();
  int i = 0;
  for (auto _ : st) n.set_x((++i & 1) ? 120 : -80);
}

}  // namespace

BENCHMARK(BM_SpeedValueEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventTimeEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoteFieldEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
