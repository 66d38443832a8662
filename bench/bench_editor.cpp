// CPU of one editor frame on the shared generated chart (bench/chart_gen.h: 1,000 lines, 100,000
// notes): the preview's model and draw list plus both timelines' grid and items, next to the
// play screen's frame on the same chart; at the default scale and zoomed far out, song playing
// and paused. And one tap that adds a note on the note timeline, with its undo.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "chart_gen.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/settings.h"
#include "editor/editor_screen.h"
#include "play/mixer_audio.h"
#include "play/play_screen.h"
#include "play/skin.h"

namespace fs = std::filesystem;

namespace {

struct Setup {
  fs::path dir;
  std::shared_ptr<core::ScriptedClock> clock = std::make_shared<core::ScriptedClock>();
  std::unique_ptr<editor::EditorScreen> editor;
  std::unique_ptr<play::PlayScreen> play;
  double length = 0;
};

Setup& setup() {
  static Setup* s = [] {
    auto* x = new Setup;
    Skins.current_res_pack = Skins.default_pack();
    Skins.reload_skins(play::platform_media());
    x->dir = fs::temp_directory_path() / "orvalith_bench_editor_gen";
    fs::remove_all(x->dir);
    bench::ChartGen gen{bench::GenOptions{}};
    gen.write_folder(x->dir);
    play::PlayAudio a;
    a.clock = x->clock;
    x->play = std::make_unique<play::PlayScreen>(x->dir.string(), a);
    if (!x->play->open()) std::fprintf(stderr, "play: %s\n", x->play->load_error().c_str());
    x->editor = std::make_unique<editor::EditorScreen>(x->dir.string(), a);
    if (!x->editor->open()) std::fprintf(stderr, "editor: %s\n", x->editor->load_error().c_str());
    x->editor->lay_out(1920, 1080);
    for (const auto& n : x->editor->preview().scene().notes_list)
      x->length = std::max(x->length, n->end_time_second);
    return x;
  }();
  return *s;
}

// Frames at 60 fps through the chart, looping like the song.
template <typename Frame>
void frames(benchmark::State& state, bool playing, Frame&& frame) {
  Setup& s = setup();
  double t = 0;
  s.clock->is_paused = !playing;
  for (auto _ : state) {
    t += 1.0 / 60;
    if (t > s.length) t = 0;
    s.clock->pos = t;
    if (!playing) Game.current_time = t;  // the editor moves the clock itself then
    frame();
  }
}

void BM_PlayFrame(benchmark::State& state) {
  Setup& s = setup();
  frames(state, true, [&] {
    Game.PS = &s.play->scene();
    s.play->process(1.0 / 60);
    benchmark::DoNotOptimize(s.play->draw_list().sprites.data());
  });
}

void BM_EditorFrame(benchmark::State& state) {
  Setup& s = setup();
  const bool playing = state.range(0) != 0;
  const double space = state.range(1) / 100.0;
  s.editor->note_shower().beat_space = space;
  s.editor->event_shower().beat_space = space;
  // A busy line: the generated lines all carry notes and every channel.
  s.editor->change_edit_line(500);
  frames(state, playing, [&] {
    Game.PS = &s.editor->preview().scene();
    s.editor->process(1.0 / 60);
    benchmark::DoNotOptimize(s.editor->preview().draw_list().sprites.data());
  });
  s.editor->note_shower().beat_space = 1.2;
  s.editor->event_shower().beat_space = 1.2;
}

// Both timelines' grid and items alone, the clock running through the chart.
void BM_TimelinesOnly(benchmark::State& state) {
  Setup& s = setup();
  const double space = state.range(0) / 100.0;
  s.editor->note_shower().beat_space = space;
  s.editor->event_shower().beat_space = space;
  s.editor->change_edit_line(500);
  double t = 0;
  for (auto _ : state) {
    t += 1.0 / 60;
    if (t > s.length) t = 0;
    Game.current_time = t;
    s.editor->build_timelines();
  }
  s.editor->note_shower().beat_space = 1.2;
  s.editor->event_shower().beat_space = 1.2;
}

// A tap on an empty lane adds a note through the edit road ("添加按键"); the undo removes it.
void BM_TapAddNoteAndUndo(benchmark::State& state) {
  Setup& s = setup();
  editor::EditorScreen& e = *s.editor;
  Game.PS = &e.preview().scene();
  s.clock->is_paused = true;
  Game.current_time = 30;
  e.change_edit_line(500);
  editor::NoteShower& ns = e.note_shower();
  const double x = ns.lane_x(0) + 1, y = ns.now_line_y() - 300;
  const std::size_t before = e.preview().scene().notes_list.size();
  for (auto _ : state) {
    ns.press(x, y);
    ns.advance(0.05);
    ns.release(x, y);
    ::UndoRedoManager.undo();
    DebugLayer.all.clear();  // the undo's message
  }
  if (e.preview().scene().notes_list.size() != before) state.SkipWithError("the undo left a note");
  ::UndoRedoManager.clear();
}

// Saving the generated chart: the workspace's save (three files staged, then renamed) beside the
// model's own save of the same scene.
void BM_SaveModel(benchmark::State& state) {
  Setup& s = setup();
  const std::string folder = s.editor->preview().scene().chart_folder();
  for (auto _ : state)
    if (!core::save_nvo(s.editor->preview().scene(), folder)) state.SkipWithError("save failed");
}

void BM_SaveWorkspace(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    if (!s.editor->workspace().save_nvo()) state.SkipWithError("save failed");
    DebugLayer.all.clear();
  }
}

}  // namespace

BENCHMARK(BM_SaveModel)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWorkspace)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMicrosecond);
// Args: song playing (1) or paused (0), timeline scale x 100 (120 default, 5 far out).
BENCHMARK(BM_EditorFrame)
    ->Args({1, 120})
    ->Args({0, 120})
    ->Args({1, 5})
    ->Args({0, 5})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelinesOnly)->Arg(120)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TapAddNoteAndUndo)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
