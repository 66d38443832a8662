// The line, chart-info and tempo sections and the line manager of a real editor screen, driven
// through what their fields and buttons hand over (no display).
#include <gtest/gtest.h>

#include <filesystem>

#include "../core/model_fixture.h"
#include "../shell/temp_dir.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "editor/editor_screen.h"
#include "editor/info_editor_view.h"
#include "editor/line_editor_view.h"
#include "editor/line_manager_view.h"
#include "editor/model/property_editors.h"
#include "editor/model/undo_redo.h"
#include "editor/panel_right_view.h"
#include "editor/property_panel_view.h"
#include "editor/tempo_editor_view.h"
#include "play/skin.h"

namespace fs = std::filesystem;
using fixture::chart;
using fixture::line;
using nlohmann::json;

namespace {

// Opens a complete EditorScreen on a chart folder in a temporary directory. The model objects are
// reached through the views the screen owns, so a test also covers the wiring from a field to the
// model, the scene, the files and the preview. L looks its line up on each call, because line
// numbers change when a line is deleted.
struct LineViews : ::testing::Test {
  TempDir dir;
  std::shared_ptr<core::ScriptedClock> clock = std::make_shared<core::ScriptedClock>();
  std::unique_ptr<editor::EditorScreen> ed;
  fs::path folder;

  void SetUp() override {
    std::vector<std::string> args{"--data-dir", dir.str() + "data", "--storage-root",
                                  dir.str() + "root"};
    // Path, Option, DebugLayer, Game and the undo history are global, so they are set or cleared
    // here before the screen is built.
    Path.configure(args);
    Option.reset();
    DebugLayer.reset();
    Game.reset();
    ::UndoRedoManager.clear();
    folder = fs::path(Path.charts_dir()) / "a";
    fs::create_directories(folder);
    // A real picture is copied because the preview has to read it; the song files are plain text,
    // which is enough as the clock is scripted.
    const fs::path png = fs::path(ORVALITH_SOURCE_DIR) / "assets/images/line.png";
    for (const char* p : {"l.png", "bg.png", "bg2.png"}) fs::copy_file(png, folder / p);
    dir.write("data/charts/a/song.ogg", "song");
    dir.write("data/charts/a/other.ogg", "other");
    // Lines 0 <- 1 <- 2, and 3 alone; one note on line 0 at beat 8 (60 BPM).
    json c = chart({line({}, {{"notes", {fixture::note(1, 8, 8)}}}), line({}, {{"parent", 0}}),
                    line({}, {{"parent", 1}}), line()});
    dir.write("data/charts/a/chart.json", core::dump_json(c));
    json info = {{"id", "a"},        {"name", "N"},           {"song", "song.ogg"},
                 {"offset", 0.0},    {"chart", "chart.json"}, {"illustration", "bg.png"},
                 {"level", "IN 12"}, {"artist", ""},          {"charter", ""},
                 {"illustrator", ""}};
    dir.write("data/charts/a/data.json", core::dump_json(info));
    play::PlayAudio audio;
    // The scripted clock stands in for playback and stays shared with the test, which reads its
    // start count, song path and pause state.
    audio.clock = clock;
    ed = std::make_unique<editor::EditorScreen>(folder.string(), audio);
    ASSERT_TRUE(ed->open()) << ed->load_error();
  }
  void TearDown() override {
    // The screen is destroyed before the history, skins and Game it works with are cleared.
    ed.reset();
    ::UndoRedoManager.clear();
    Skins.reset();
    Game.reset();
  }
  core::PlayScene& scene() { return ed->preview().scene(); }
  core::JudgeLine& L(int i) { return *scene().lines_list[static_cast<std::size_t>(i)]; }
  editor::PropertyPanel& panel() { return ed->panel_right().editor(); }
  bool said(const std::string& text) {
    for (const auto& m : DebugLayer.all)
      if (m.text == text) return true;
    return false;
  }
};

TEST_F(LineViews, LineFieldsApplyToTheLineTheEditorShows) {
  editor::LineEditorView& v = panel().line_editor();
  EXPECT_EQ(v.shown(), &L(0));
  ed->change_edit_line(2);
  v.sync();
  ASSERT_EQ(v.shown(), &L(2));
  EXPECT_EQ(v.father_box().box_value(), 1);

  // Typed into the parent box: a cycle and a missing line are refused, and the box shows -1.
  struct Case {
    const char* typed;
    int father;
    const char* message;
  } cases[] = {{"0", 0, nullptr},
               {"2", -1, "禁止循环当爹"},
               {"9", -1, "找不到线9"},
               {"3", 3, nullptr},
               {"-4", -1, nullptr}};
  for (const auto& c : cases) {
    DebugLayer.reset();
    v.father_box().submit(c.typed);
    EXPECT_EQ(L(2).father, c.father) << c.typed;
    EXPECT_EQ(v.father_box().box_value(), c.father) << c.typed;
    EXPECT_EQ(L(2).father_node, c.father < 0 ? nullptr : &L(c.father)) << c.typed;
    if (c.message) {
      EXPECT_TRUE(said(c.message)) << c.typed;
    }
  }
  v.order_box().submit("4");
  EXPECT_EQ(L(2).z_order, 4);
  v.commit_name("Boss");
  EXPECT_EQ(L(2).line_name, "Boss");
  EXPECT_EQ(L(0).line_name, "L");
}

TEST_F(LineViews, ANewPictureIsReadAtOnce) {
  editor::LineEditorView& v = panel().line_editor();
  const play::LinePictures& pics = ed->preview().line_pictures();
  // The file is in the folder from the start, but no line names it yet, so it has not been read.
  EXPECT_EQ(pics.get("l.png"), nullptr);
  v.commit_texture("l.png");
  EXPECT_EQ(L(0).line_texture, "l.png");
  EXPECT_NE(pics.get("l.png"), nullptr) << "the preview read the picture";
  DebugLayer.reset();
  v.commit_texture("missing.png");
  EXPECT_TRUE(said("无法读取判定线图片: missing.png"));
  EXPECT_EQ(pics.get("missing.png"), nullptr);
}

TEST_F(LineViews, InfoChangesReachThePreviewAndTheSongOnlyWhenItChanged) {
  editor::InfoEditorView& v = panel().info_editor();
  // Opening the screen may already have started the clock, so the test counts from here.
  const int starts = clock->starts;
  ASSERT_TRUE(v.commit_text("name", "Title"));
  EXPECT_EQ(json::parse(slurp(folder / "data.json"))["name"], "Title");
  EXPECT_EQ(ed->preview().hud().at("name").text, "Title");
  EXPECT_EQ(clock->starts, starts) << "the song stays as it is";

  const play::Picture* before = ed->preview().illustration();
  ASSERT_TRUE(v.commit_text("illustration", "bg2.png"));
  EXPECT_NE(ed->preview().illustration(), nullptr);
  // bg2.png is a copy of the same picture, so only a different object shows that it was read
  // again.
  EXPECT_NE(ed->preview().illustration(), before);
  EXPECT_EQ(clock->starts, starts);

  // Paused before the song changes: loading the new song starts the clock once, and the pause has
  // to survive that.
  clock->set_paused(true);
  ASSERT_TRUE(v.commit_text("song", "other.ogg"));
  EXPECT_EQ(fs::path(clock->song_path).filename(), "other.ogg");
  EXPECT_EQ(clock->starts, starts + 1);
  EXPECT_TRUE(clock->paused()) << "a paused song stays paused";

  v.offset_box().submit("12.5");
  EXPECT_DOUBLE_EQ(scene().offset, 12.5);
  EXPECT_EQ(json::parse(slurp(folder / "data.json"))["offset"], 12.5);
  // A new offset reaches the scene and data.json without starting the song again.
  EXPECT_EQ(clock->starts, starts + 1);
}

TEST_F(LineViews, IdMovesTheFolderAndRefusalsKeepIt) {
  editor::InfoEditorView& v = panel().info_editor();
  fs::create_directories(fs::path(Path.charts_dir()) / "taken");
  // In turn an existing folder, the parent folder, an empty name and a path; none may move the
  // chart folder.
  for (const char* bad : {"taken", "..", "", "x/y"}) {
    DebugLayer.reset();
    EXPECT_FALSE(v.commit_text("id", bad)) << bad;
    EXPECT_FALSE(DebugLayer.all.empty()) << bad;
    EXPECT_TRUE(fs::exists(folder / "data.json")) << bad;
    EXPECT_EQ(v.model().field("id")->text, "a") << "the field shows the old id again";
  }
  ASSERT_TRUE(v.commit_text("id", "b"));
  const fs::path b = fs::path(Path.charts_dir()) / "b";
  EXPECT_FALSE(fs::exists(folder));
  for (const char* f : {"chart.json", "song.ogg", "l.png", "data.json"})
    EXPECT_TRUE(fs::exists(b / f)) << f;
  EXPECT_EQ(fs::path(Path.current_chart), b);
  // The editor saves into the moved folder.
  ed->save_nvo();
  EXPECT_EQ(json::parse(slurp(b / "data.json"))["id"], "b");
  // Saving with a stale path would bring the old folder back.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(LineViews, TempoEditAndReplaceMovesNotesInSeconds) {
  editor::TempoEditorView& v = panel().tempo_editor();
  ASSERT_EQ(v.model().cards().size(), 1u);
  // Held by reference across the tempo changes, so the new seconds must be written into the
  // existing note.
  const core::Note& n = *L(0).notes[0];
  EXPECT_DOUBLE_EQ(n.start_time_second, 8.0);

  v.bpm_box().submit("120");
  v.start_input().set_time({4, 0, 1}, {4, 0, 1});
  ASSERT_TRUE(v.add_new_bpm());
  ASSERT_EQ(v.model().cards().size(), 2u);
  EXPECT_EQ(v.model().cards()[1].start_label(), "开始点: 4 0 1");
  // 4 beats at 60 BPM take 4 s, the other 4 at 120 take 2 s.
  EXPECT_DOUBLE_EQ(n.start_time_second, 6.0);

  // Edit copies the card into the inputs; a new tempo at the same beat replaces it.
  v.edit(1);
  EXPECT_EQ(v.bpm_box().box_value(), 120);
  EXPECT_EQ(v.start_input().start_time(), (core::BeatTime{4, 0, 1}));
  v.bpm_box().submit("240");
  ASSERT_TRUE(v.add_new_bpm());
  ASSERT_EQ(v.model().cards().size(), 2u);
  EXPECT_EQ(v.model().cards()[1].bpm_label(), "BPM值: 240");
  // 4 s plus 4 beats at 240, 0.25 s each, gives 5 s. Game.bpm follows the first entry, so it stays
  // 60.
  EXPECT_DOUBLE_EQ(n.start_time_second, 5.0);
  EXPECT_DOUBLE_EQ(Game.bpm, 60);

  // The first entry's tempo is Game.bpm too.
  v.edit(0);
  v.bpm_box().submit("30");
  ASSERT_TRUE(v.add_new_bpm());
  EXPECT_DOUBLE_EQ(Game.bpm, 30);
  // The first entry is refused while another remains, and refused again as the last one.
  EXPECT_FALSE(v.remove(0));
  EXPECT_TRUE(v.remove(1));
  EXPECT_FALSE(v.remove(0));
  EXPECT_TRUE(said("Bpm变化数量不能为0"));
  EXPECT_DOUBLE_EQ(n.start_time_second, 16.0);
}

TEST_F(LineViews, ManagerChoosesAndDeletesKeepingTheEditorConsistent) {
  editor::LineManagerView& m = ed->line_manager();
  editor::LineEditorView& le = panel().line_editor();
  ed->change_edit_line(3);
  m.open();
  EXPECT_TRUE(m.is_open());
  EXPECT_EQ(m.model().select_line_id, 3) << "opens on the edited line";
  EXPECT_EQ(m.model().tree().items[0].children, std::vector<int>{1});

  ASSERT_TRUE(m.model().select("1_L"));
  EXPECT_EQ(m.model().title, "1_L");
  // From the batch copy tab: 编辑 brings the right panel's edit tab back with the line section.
  ed->panel_right().change_section(editor::PanelRight::kMultiple);
  m.edit_line();
  EXPECT_EQ(ed->state().editing_line, 1);
  EXPECT_EQ(ed->panel_right().section(), editor::PanelRight::kEdit);
  EXPECT_EQ(panel().model().section(), editor::PropertyPanelModel::line);
  // Moves time on so that the manager can finish closing before is_open is asked.
  m.advance(1.0);
  EXPECT_FALSE(m.is_open());
  le.sync();
  EXPECT_EQ(le.shown(), &L(1));

  // Deleting the edited line: asked first, Cancel keeps it, OK deletes it.
  m.open();
  ASSERT_TRUE(m.model().select("1_L"));
  m.delect_line();
  // delect_line only puts up the question; the line goes when OK is pressed on the popup.
  auto* tip = dynamic_cast<shell::TipPopUp*>(ed->popups().top());
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->title_text, "删除线");
  EXPECT_EQ(tip->body_text, "确认删除线：1？");
  ed->popups().advance(1.0);  // presses count once it has opened
  tip->press_cancel();
  EXPECT_EQ(scene().lines_list.size(), 4u);
  // Lets the cancelled popup leave, so that top() below finds the new one.
  ed->popups().advance(1.0);

  // Keeps the deleted line alive, so its address cannot be reused and the comparison with
  // le.shown() below is meaningful.
  core::JudgeLinePtr gone = scene().lines_list[1];
  m.delect_line();
  tip = dynamic_cast<shell::TipPopUp*>(ed->popups().top());
  ASSERT_NE(tip, nullptr);
  ed->popups().advance(1.0);
  tip->press_ok();
  ASSERT_EQ(scene().lines_list.size(), 3u);
  EXPECT_FALSE(m.model().chosen()) << "numbers moved: nothing stays chosen";
  // Line 2 was 1's child: it is at the top now, renumbered 1.
  EXPECT_EQ(m.model().tree().roots, (std::vector<int>{0, 1, 2}));
  // Which line is edited next is left open; it must be one of the three that remain, 0 to 2, and
  // the line section must show it.
  const int current = ed->state().editing_line;
  ASSERT_GE(current, 0);
  ASSERT_LT(current, 3);
  le.sync();
  EXPECT_NE(le.shown(), gone.get());
  EXPECT_EQ(le.shown(), &L(current));
  m.select_line();  // nothing chosen: nothing happens
  EXPECT_TRUE(m.is_open());
}

}  // namespace
