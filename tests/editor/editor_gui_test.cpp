// The editor driven headless through the frame loop from the library's 编辑: taps on the
// timelines at their strip positions, keys, and the files a save leaves behind.
#include "editor_gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "editor/model/property_editors.h"
#include "editor/panel_right_view.h"
#include "editor/property_panel_view.h"

namespace fs = std::filesystem;

namespace {

struct EditorGui : ::testing::Test, efix::EditorApp {
  void SetUp() override { ASSERT_TRUE(start_at_library()); }
};

TEST_F(EditorGui, EditSaveReopenFromTheLibrary) {
  ASSERT_TRUE(tap("编辑"));
  drive.frames(3);
  editor::EditorScreen* ed = editor();
  ASSERT_NE(ed, nullptr);
  ASSERT_TRUE(ed->opened_workspace());
  EXPECT_TRUE(clock->paused()) << "the editor keeps the song still";
  EXPECT_DOUBLE_EQ(Game.current_time, 0) << "the demo's .editor says 0";
  EXPECT_EQ(::UndoRedoManager.size(), 0u);
  core::PlayScene& scene = ed->preview().scene();
  EXPECT_EQ(Game.PS, &scene);
  const std::size_t notes_before = scene.notes_list.size();

  // 128 BPM: beat 2 is 0.9375 s. A tap a hair above it lands on it, in the middle lane.
  editor::NoteShower& ns = ed->note_shower();
  editor::EventShower& es = ed->event_shower();
  ns.beat_space = es.beat_space = 0.6;  // the spacing slider's job: both beats in view
  Game.current_time = 0.5;
  tap_at(at(ed->layout().note_timeline, ns, ns.width / 2 + 5, 0.95));
  ASSERT_EQ(scene.notes_list.size(), notes_before + 1);
  core::JudgeLine& line = *scene.lines_list[0];
  auto added = std::find_if(line.notes.begin(), line.notes.end(), [](const core::NotePtr& n) {
    return n->start_time == core::BeatTime(2, 0, 4);
  });
  ASSERT_NE(added, line.notes.end());
  EXPECT_DOUBLE_EQ((*added)->position_x, 48);
  EXPECT_EQ((*added)->type, 1);

  drive.key_tap(SDL_SCANCODE_Z, KMOD_CTRL);
  drive.flush();
  EXPECT_EQ(scene.notes_list.size(), notes_before);
  drive.key_tap(SDL_SCANCODE_Y, KMOD_CTRL);
  drive.flush();
  EXPECT_EQ(scene.notes_list.size(), notes_before + 1);

  // An event in the rotate column, from beat 2 to beat 3, by two taps.
  const double col = es.width / 5 * 2.5;
  tap_at(at(ed->layout().event_timeline, es, col, 0.95));
  tap_at(at(ed->layout().event_timeline, es, col, 1.41));
  const core::EventManager& rot = *line.event_layers[0]->channel(core::Channel::rotate);
  auto ev = std::find_if(rot.list.begin(), rot.list.end(), [](const core::EventPtr& e) {
    return e->start_time == core::BeatTime(2, 0, 4);
  });
  ASSERT_NE(ev, rot.list.end());
  EXPECT_EQ((*ev)->end_time, core::BeatTime(3, 0, 4));

  drive.key_tap(SDL_SCANCODE_S, KMOD_CTRL);
  drive.flush();
  drive.frames(2);
  bool saved = false;
  for (const auto& m : DebugLayer.all) saved |= m.text == "文件已经保存好啦！主人可以继续做谱了哦";
  EXPECT_TRUE(saved);

  // Reopened from the folder: both are there, nothing to undo.
  const std::string folder = Path.current_chart;
  auto again = std::make_unique<editor::EditorScreen>(folder);
  ASSERT_TRUE(again->open());
  editor::EditorScreen* ed2 = again.get();
  app.set_screen(std::move(again));
  drive.frames(3);
  core::JudgeLine& l2 = *ed2->preview().scene().lines_list[0];
  EXPECT_TRUE(std::any_of(l2.notes.begin(), l2.notes.end(), [](const core::NotePtr& n) {
    return n->start_time.beats() == 2.0 && n->position_x == 48;
  }));
  const core::EventManager& r2 = *l2.event_layers[0]->channel(core::Channel::rotate);
  EXPECT_TRUE(std::any_of(r2.list.begin(), r2.list.end(), [](const core::EventPtr& e) {
    return e->start_time.beats() == 2.0 && e->end_time.beats() == 3.0;
  }));
  EXPECT_FALSE(::UndoRedoManager.has_undo());

  // Esc asks; YES leads back to the library.
  drive.key_tap(SDL_SCANCODE_ESCAPE);
  drive.flush();
  drive.frames(40);
  ASSERT_EQ(ed2->popups().size(), 1u);
  ASSERT_TRUE(tap("YES"));
  drive.frames(40);
  EXPECT_NE(dynamic_cast<shell::ShellScreen*>(app.screen()), nullptr);
}

TEST_F(EditorGui, DesktopKeys) {
  auto owned = std::make_unique<editor::EditorScreen>(Path.charts_dir() + "testchart");
  ASSERT_TRUE(owned->open());
  editor::EditorScreen* ed = owned.get();
  app.set_screen(std::move(owned));
  drive.frames(3);
  auto key = [&](SDL_Scancode k, Uint16 mods = 0) {
    drive.key_tap(k, mods);
    drive.flush();
  };
  const SDL_Scancode digits[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4};
  for (int k = 0; k < 4; ++k) {
    key(digits[k]);
    EXPECT_EQ(ed->state().adding_note_type, k + 1);
  }
  // 128 BPM with 4 steps: a grid line every 0.1171875 s.
  Game.current_time = 0;
  key(SDL_SCANCODE_UP);
  EXPECT_DOUBLE_EQ(Game.current_time, 0.1171875);
  key(SDL_SCANCODE_RIGHT);
  EXPECT_DOUBLE_EQ(Game.current_time, 0.234375);
  Game.current_time = 0.2;  // between two lines: down lands on the one below
  key(SDL_SCANCODE_DOWN);
  EXPECT_DOUBLE_EQ(Game.current_time, 0.1171875);
  key(SDL_SCANCODE_LEFT);
  EXPECT_DOUBLE_EQ(Game.current_time, 0);

  Game.current_time = 3;
  key(SDL_SCANCODE_SPACE);
  EXPECT_FALSE(clock->paused());
  EXPECT_NEAR(clock->pos, 3 + ed->preview().scene().offset / 1000, 1e-9);
  key(SDL_SCANCODE_SPACE);
  EXPECT_TRUE(clock->paused());

  core::JudgeLine& line = *ed->preview().scene().lines_list[0];
  const std::size_t before = line.notes.size();
  ed->state().select_notes({line.notes[0], line.notes[1]});
  key(SDL_SCANCODE_DELETE);
  EXPECT_EQ(line.notes.size(), before - 2);
  EXPECT_EQ(::UndoRedoManager.get_current_action_name(), "移除按键");
  EXPECT_TRUE(ed->state().editing_note().empty());
}

TEST_F(EditorGui, BrokenChartOpensNoEditor) {
  // The demo's own chart file broken after the library listed it.
  dir.write("data/charts/testchart/testchart.json", "{not json");
  ASSERT_TRUE(tap("编辑"));
  drive.frames(2);
  EXPECT_NE(dynamic_cast<shell::ShellScreen*>(app.screen()), nullptr);
  bool said = false;
  for (const auto& m : DebugLayer.all) said |= m.type == "error";
  EXPECT_TRUE(said);
}

TEST_F(EditorGui, CopyAndPasteWithKeysAndTheBar) {
  ASSERT_TRUE(tap("编辑"));
  drive.frames(3);
  editor::EditorScreen* ed = editor();
  ASSERT_NE(ed, nullptr);
  core::PlayScene& scene = ed->preview().scene();
  core::JudgeLine& line = *scene.lines_list[0];
  ASSERT_GE(line.notes.size(), 3u);
  const std::size_t before = line.notes.size();
  ed->state().select_notes({line.notes[0], line.notes[1], line.notes[2]});
  drive.key_tap(SDL_SCANCODE_C, KMOD_CTRL);
  drive.flush();
  drive.frames(1);
  EXPECT_EQ(DebugLayer.all[0].text, "已复制3个按键，0个事件到剪切板1");
  drive.key_tap(SDL_SCANCODE_V, KMOD_CTRL);
  drive.flush();
  drive.frames(1);
  EXPECT_TRUE(ed->clipboard().paste_select_time());
  EXPECT_TRUE(ed->note_shower().pasting);
  // The ghosts stand at the now line; the block lands where they stand.
  Game.current_time = 4.0;
  drive.frames(2);
  if (const char* shots = std::getenv("ORVALITH_TOOL_SHOTS"))
    EXPECT_TRUE(drive.screenshot(std::string(shots) + "/tool_clipboard_editor.png"));
  const core::BeatTime at = ed->note_shower().get_beat_by_pos(ed->note_shower().now_line_y());
  ASSERT_TRUE(tap("确认粘贴"));
  EXPECT_FALSE(ed->clipboard().paste_select_time());
  EXPECT_FALSE(ed->note_shower().pasting);
  ASSERT_EQ(line.notes.size(), before + 3);
  EXPECT_EQ(::UndoRedoManager.get_current_action_name(), "添加按键");
  EXPECT_TRUE(std::any_of(line.notes.begin(), line.notes.end(), [&](const core::NotePtr& n) {
    return n->start_time.beats() == at.beats();
  }));
  drive.key_tap(SDL_SCANCODE_Z, KMOD_CTRL);
  drive.flush();
  drive.frames(1);
  EXPECT_EQ(line.notes.size(), before);
}

// The line section's name field, typed into through the widgets: Enter applies, and a line
// chosen while typing takes nothing of what was typed for the other.
TEST_F(EditorGui, LineSectionFieldsApplyWhenEditingEnds) {
  ASSERT_TRUE(tap("编辑"));
  drive.frames(3);
  editor::EditorScreen* ed = editor();
  ASSERT_NE(ed, nullptr);
  core::PlayScene& scene = ed->preview().scene();
  ASSERT_GE(scene.lines_list.size(), 2u);
  ed->panel_right().editor().model().change_section(editor::PropertyPanelModel::line);
  drive.frames(2);
  ASSERT_TRUE(type("##line_name", "Boss"));
  EXPECT_NE(scene.lines_list[0]->line_name, "Boss") << "nothing applies while typing";
  drive.key_tap(SDL_SCANCODE_RETURN);
  drive.flush();
  drive.frames(1);
  EXPECT_EQ(scene.lines_list[0]->line_name, "Boss");

  const std::string second = scene.lines_list[1]->line_name;
  ASSERT_TRUE(type("##line_name", "Half"));
  ed->change_edit_line(1);
  drive.frames(2);
  EXPECT_EQ(scene.lines_list[0]->line_name, "Half") << "it was typed for line 0";
  EXPECT_EQ(scene.lines_list[1]->line_name, second);
}

}  // namespace
