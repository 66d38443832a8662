// The line, chart-info and tempo editors and the line manager, through their handlers.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/chart_file.h"
#include "core/paths.h"
#include "editor/model/info_editor.h"
#include "editor/model/line_editor.h"
#include "editor/model/line_tree.h"
#include "editor/model/panel_left.h"
#include "editor/model/tempo_editor.h"
#include "editor_fixture.h"

namespace fs = std::filesystem;
using efix::json;
using fixture::chart;
using fixture::line;

namespace {

// Base for the model tests, which construct the editors on *ps themselves and so need no screen.
struct Panels : efix::Editor {
  // Lines 0 <- 1 <- 2 (2's parent 1, 1's parent 0), then 3 and 4 loaded as a loop.
  void load_family() {
    load(chart({line(), line({}, {{"parent", 0}}), line({}, {{"parent", 1}}),
                line({}, {{"parent", 4}}), line({}, {{"parent", 3}})}));
  }
};

TEST_F(Panels, ParentRefusalsLeaveTheLineWithoutParent) {
  load_family();
  editor::LineEditor ed(*ps);
  struct Case {
    int line;
    double value;
    int shown;
    const char* message;  // nullptr: accepted silently
  } cases[] = {
      {0, 2, -1, "禁止循环当爹"},  // 0 -> 2 -> 1 -> 0
      {0, 5, -1, "找不到线5"},
      {1, 1, -1, "禁止循环当爹"},  // its own parent
      {2, -7, -1, nullptr},        // any negative number is none
      {2, 0, 0, nullptr},
      {0, 3, 3, nullptr},            // into a loaded loop that skips line 0: the walk still ends
      {0, 2.9, -1, "禁止循环当爹"},  // 2 now hangs from 0
  };
  for (const auto& c : cases) {
    DebugLayer.reset();
    ed.load_data(&L(c.line));
    EXPECT_EQ(ed.set_father(c.value), c.shown) << c.line << " <- " << c.value;
    EXPECT_EQ(L(c.line).father, c.shown);
    // father and father_node are two forms of one link and must agree after an accepted or a
    // refused value.
    EXPECT_EQ(L(c.line).father_node, c.shown < 0 ? nullptr : &L(c.shown));
    if (c.message)
      EXPECT_TRUE(said(c.message)) << c.message;
    else
      EXPECT_TRUE(DebugLayer.all.empty()) << c.line << " <- " << c.value;
  }
}

TEST_F(Panels, CarriedElementLinksAndReleases) {
  load(chart({line()}));
  ps->ui_objs["combonumber"] = core::UiEntry{12, 34};
  editor::LineEditor ed(*ps);
  ed.load_data(&L(0));
  // Looks the index up by its label, so the test holds when the list is reordered; the stored name
  // is this label without the space.
  const auto& items = editor::LineEditor::attach_ui_items();
  int combo_number =
      static_cast<int>(std::find(items.begin(), items.end(), "combo number") - items.begin());
  ed.set_ui_link(combo_number);
  EXPECT_EQ(L(0).attach_ui_name, "combonumber");
  EXPECT_TRUE(L(0).has_attach_ui && L(0).hit_line);
  EXPECT_EQ(L(0).attach_ui.pos_x, 12);
  EXPECT_EQ(L(0).default_color, core::Color{});
  EXPECT_EQ(ed.attach_ui_index(), combo_number);
  ed.set_ui_link(0);  // "none"
  EXPECT_EQ(L(0).attach_ui_name, "");
  EXPECT_FALSE(L(0).has_attach_ui || L(0).hit_line);
  // Carrying an element sets the line's colour to Color{}; releasing it brings the gold colour
  // back.
  EXPECT_EQ(L(0).default_color, core::Color::from_hex(Game.gold_color));
  EXPECT_EQ(ed.attach_ui_index(), 0);
}

TEST_F(Panels, OrderAndCoverAreKeptBySaving) {
  load(chart({line()}));
  editor::LineEditor ed(*ps);
  ed.set_z_order(3);  // no line loaded: nothing happens
  ed.load_data(&L(0));
  // The fraction is cut off: 7.8 is saved as 7.
  ed.set_z_order(7.8);
  ed.set_cover(0);
  EXPECT_TRUE(said("提示：覆盖功能暂时未支持"));
  json saved = json::parse(bytes());
  EXPECT_EQ(saved["lines_list"][0]["order"], 7);
  EXPECT_EQ(saved["lines_list"][0]["cover"], true);
}

TEST_F(Panels, TempoCardsAddReplaceAndRefuse) {
  load(chart({line({}, {{"notes", {fixture::note(1, 8, 8)}}})},
             json::array({json::array({json::array({0, 0, 1}), 60.0})})));
  editor::TempoEditor ed(*ps);
  ed.load_data();
  ASSERT_EQ(ed.cards().size(), 1u);
  EXPECT_DOUBLE_EQ(L(0).notes[0]->start_time_second, 8.0);

  // A beat is written as whole, numerator, denominator: {4, 0, 1} is beat 4 and {2, 1, 2} below is
  // 2.5.
  ed.input_start = {4, 0, 1};
  ed.input_bpm = 120;
  ASSERT_TRUE(ed.add_new_bpm());
  ASSERT_EQ(ed.cards().size(), 2u);
  EXPECT_DOUBLE_EQ(L(0).notes[0]->start_time_second, 6.0);  // 4 s, then 4 beats at 120

  ed.input_start = {0, 0, 1};
  ed.input_bpm = 30;  // same beat as the first entry: replaces it
  ASSERT_TRUE(ed.add_new_bpm());
  ASSERT_EQ(ed.cards().size(), 2u);
  EXPECT_DOUBLE_EQ(Game.bpm_list[0].bpm, 30);
  // Beats 0 to 4 at 30 BPM take 8 s and beats 4 to 8 at 120 take 2 s.
  EXPECT_DOUBLE_EQ(L(0).notes[0]->start_time_second, 10.0);

  ed.input_start = {2, 1, 2};
  ed.input_bpm = 180;  // between the two: inserted
  ASSERT_TRUE(ed.add_new_bpm());
  ASSERT_EQ(ed.cards().size(), 3u);
  EXPECT_EQ(ed.cards()[1].bpm_label(), "BPM值: 180");
  EXPECT_EQ(ed.cards()[1].start_label(), "开始点: 2 1 2");

  core::BpmList before = Game.bpm_list;
  for (double bad : {0.0, -10.0, std::nan(""), HUGE_VAL}) {
    ed.input_bpm = bad;
    EXPECT_FALSE(ed.add_new_bpm()) << bad;
  }
  // A valid tempo again, so that only the negative start can cause the refusal.
  ed.input_bpm = 100;
  ed.input_start = {-1, 0, 1};
  EXPECT_FALSE(ed.add_new_bpm());
  EXPECT_FALSE(ed.remove(0));  // the first entry holds beat 0
  EXPECT_EQ(Game.bpm_list, before);

  // Removed from the back, so index 1 still names the same entry. The last remaining entry is then
  // refused with the message.
  EXPECT_TRUE(ed.remove(2));
  EXPECT_TRUE(ed.remove(1));
  EXPECT_FALSE(ed.remove(0));
  EXPECT_TRUE(said("Bpm变化数量不能为0"));
  EXPECT_EQ(Game.bpm_list.size(), 1u);
  EXPECT_DOUBLE_EQ(L(0).notes[0]->start_time_second, 16.0);  // 8 beats at 30

  ed.edit(0);
  EXPECT_EQ(ed.input_bpm, 30);
  EXPECT_EQ(ed.input_start, (core::BeatTime{0, 0, 1}));
}

TEST_F(Panels, LineTreeByParentWhateverTheOrder) {
  // 0's parent is 2, which comes later; 3 and 4 loop; 5 names a line that is not there.
  load(chart({line({}, {{"parent", 2}}), line(), line(), line({}, {{"parent", 4}}),
              line({}, {{"parent", 3}}), line({}, {{"parent", 1}})}));
  // Set on the live line after loading, which replaces the parent 1 the chart gave it.
  L(5).father = 9;
  editor::LineManager m;
  m.load_lines(ps->lines_list);
  const auto& t = m.tree();
  // 1 and 2 have no parent. 3 and 4 never reach a root and 5's parent is missing, so these three
  // are put at the top instead of vanishing from the tree; 0 sits under 2.
  EXPECT_EQ(t.roots, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(t.items[2].children, std::vector<int>{0});
  EXPECT_EQ(t.placed_at_top, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(t.items[0].text, "0_L");
  EXPECT_TRUE(m.select("4_L"));
  EXPECT_EQ(m.select_line_id, 4);
  EXPECT_EQ(m.delete_body(), "确认删除线：4？");
  // A name without a number and a number beyond the list both fail and keep the earlier choice, 4.
  EXPECT_FALSE(m.select("x_L"));
  EXPECT_FALSE(m.select("17_L"));
  EXPECT_EQ(m.select_line_id, 4);
}

// Builds a chart folder on disk for the info editor, which renames and moves real files. Path is
// global, so the two values changed here are saved and put back in TearDown.
struct InfoPanel : Panels {
  fs::path root;
  std::string saved_data, saved_chart;
  void SetUp() override {
    Panels::SetUp();
    // Process id and test name keep tests running at the same time out of each other's folder.
    root = fs::temp_directory_path() /
           ("orvalith_info_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    saved_data = Path.file_path;
    saved_chart = Path.current_chart;
    Path.file_path = (root / "data").string() + "/";
    fs::path a = root / "data/charts/a";
    fs::create_directories(a / "img");
    put(a / "img/l.png", "png");
    put(a / "song.ogg", "song");
    put(a / "other.ogg", "other");
    put(a / "bg.png", "bg");
    put(a / "chart.json", "{}");
    put(a / ".editor", "{}");
    fs::create_directories(root / "data/charts/taken");
    Path.current_chart = a.string();
    load(chart({line()}));
    ps->info = {{"id", "a"},     {"name", "N"},           {"song", "song.ogg"},
                {"offset", 0.0}, {"chart", "chart.json"}, {"illustration", "bg.png"},
                {"artist", ""},  {"charter", ""},         {"illustrator", ""},
                {"level", ""}};
    put(a / "data.json", core::dump_json(ps->info));
  }
  void TearDown() override {
    Path.file_path = saved_data;
    Path.current_chart = saved_chart;
    fs::remove_all(root);
    Panels::TearDown();
  }
  // The temporary stream closes at the end of the statement, so the content is written out when
  // put returns.
  static void put(const fs::path& p, const std::string& s) { std::ofstream(p) << s; }
  static std::string get(const fs::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST_F(InfoPanel, IdChangeMovesTheWholeFolder) {
  editor::InfoEditor ed(*ps);
  ed.load_data();
  int reloads = 0;
  // A call with the song flag adds 10, one without it adds 1, so a total of 1 means a single
  // reload that left the song alone.
  ed.reloaded = [&](bool song) { reloads += song ? 10 : 1; };
  ed.field("id")->text = "b";
  ed.field("offset")->value = 12.5;
  ASSERT_TRUE(ed.apply());
  fs::path b = root / "data/charts/b";
  EXPECT_FALSE(fs::exists(root / "data/charts/a"));
  for (const char* f : {"img/l.png", "song.ogg", ".editor", "chart.json"})
    EXPECT_TRUE(fs::exists(b / f)) << f;
  EXPECT_EQ(json::parse(get(b / "data.json"))["id"], "b");
  EXPECT_EQ(Path.current_chart, b.string());
  EXPECT_EQ(ps->offset, 12.5);
  EXPECT_TRUE(said("注意：文件路径发生了改变，文件已移动"));
  EXPECT_EQ(reloads, 1);
}

TEST_F(InfoPanel, RefusedNamesChangeNothing) {
  // Each value is refused with nothing touched: it is empty, names a path rather than a plain
  // name, is already taken, or belongs to another file of the chart. Several would overwrite a
  // file or folder if let through.
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {
      {"id", "taken"},
      {"id", ".."},
      {"id", ""},
      {"id", "x/y"},
      {"id", "x\\y"},
      {"chart", "song.ogg"},  // an existing file
      {"chart", "data.json"},
      {"song", ".editor"},
      {"song", "bg.png"},  // another of the three
      {"illustration", "../up.png"},
  };
  fs::path a = root / "data/charts/a";
  std::string data_before = get(a / "data.json");
  for (const auto& c : cases) {
    editor::InfoEditor ed(*ps);
    ed.load_data();
    ed.field(c.key)->text = c.value;
    DebugLayer.reset();
    EXPECT_FALSE(ed.apply()) << c.key << " = " << c.value;
    EXPECT_FALSE(DebugLayer.all.empty());
    EXPECT_EQ(get(a / "data.json"), data_before) << c.key << " = " << c.value;
    // The field falls back to the stored value, so the panel does not show a name that was never
    // applied.
    EXPECT_EQ(ed.field(c.key)->text, ps->info[c.key].get<std::string>());
    EXPECT_EQ(get(a / "song.ogg"), "song");
    EXPECT_EQ(Path.current_chart, a.string());
  }
}

TEST_F(InfoPanel, FileRenamesAndPointingAtAnExistingSong) {
  fs::path a = root / "data/charts/a";
  editor::InfoEditor ed(*ps);
  ed.load_data();
  bool song_changed = false;
  ed.reloaded = [&](bool song) { song_changed = song; };
  // main.json does not exist yet, so the chart file is renamed to it. For the song an existing
  // file is accepted, and only the reference in data.json changes; both song files keep their
  // content.
  ed.field("chart")->text = "main.json";
  ed.field("song")->text = "other.ogg";  // already there: used as it is
  ASSERT_TRUE(ed.apply());
  EXPECT_TRUE(fs::exists(a / "main.json"));
  EXPECT_FALSE(fs::exists(a / "chart.json"));
  EXPECT_EQ(get(a / "song.ogg"), "song");
  EXPECT_EQ(get(a / "other.ogg"), "other");
  EXPECT_TRUE(song_changed);
  json info = json::parse(get(a / "data.json"));
  EXPECT_EQ(info["chart"], "main.json");
  EXPECT_EQ(info["song"], "other.ogg");
}

}  // namespace

namespace {

TEST(PanelLeft, LabelsAndTheJump) {
  // One decimal: 1.25 lies exactly halfway and comes out as 1.2, the even digit.
  EXPECT_EQ(editor::song_speed_label(1.25), "音乐速度: 1.2");
  EXPECT_EQ(editor::song_speed_label(1.0), "音乐速度: 1.0");
  // The label counts whole steps, 7.9 giving 70 %, while bg_opacity keeps the fraction as 0.79.
  EXPECT_EQ(editor::bg_alpha_label(7.9), "背景不透明度：70.0 %");
  EXPECT_EQ(editor::bg_alpha_label(10), "背景不透明度：100.0 %");
  EXPECT_DOUBLE_EQ(editor::bg_opacity(7.9), 0.79);
  EXPECT_EQ(editor::shower_size_label(1920.7), "编辑器X范围：1920");
  EXPECT_EQ(editor::game_scale_label(1.5), "视野缩放: 1.5");
  // t wins over the field unless it is kJumpFromField. A negative time lands one second before the
  // end, 120 - 1 = 119, and text that is no usable number gives 0.
  struct Case {
    const char* field;
    double t, expected;
  } jumps[] = {{"12.5", editor::kJumpFromField, 12.5},
               {"-5", editor::kJumpFromField, 119.0},
               {"abc", editor::kJumpFromField, 0.0},
               {"nan", editor::kJumpFromField, 0.0},
               {"3", 7.0, 7.0},
               {"", -1.0, 119.0}};
  for (const auto& j : jumps)
    EXPECT_DOUBLE_EQ(editor::jump_target(j.field, 120.0, j.t), j.expected) << j.field;
  // 0.5 - 1 would be negative, so the result stops at 0.
  EXPECT_DOUBLE_EQ(editor::jump_target("-5", 0.5), 0.0);  // no song to speak of
  EXPECT_EQ(editor::timelines_shown(0).icon, "assets/images/ui/editor/editor_note.png");
  EXPECT_EQ(editor::timelines_shown(1).icon, "assets/images/ui/editor/editor_event.png");
  EXPECT_FALSE(editor::timelines_shown(1).events);
  EXPECT_FALSE(editor::timelines_shown(2).notes);
  EXPECT_TRUE(editor::timelines_shown(0).notes && editor::timelines_shown(0).events);
  for (const char* icon : {"editor_pause1.png", "editor_pause2.png"})
    EXPECT_TRUE(fs::exists(fs::path(ORVALITH_SOURCE_DIR) / "assets/images/ui/editor" / icon));
  EXPECT_EQ(editor::play_icon(true), "assets/images/ui/editor/editor_pause2.png");
}

TEST_F(Panels, NewLineFromTheTemplatesBecomesTheEditedLine) {
  load(chart({line(), line()}));
  // Moves off layer 0 first, so that the reset to 0 below can be seen.
  state->change_edit_event_layer(2);
  // The new line goes to the end, so with two lines present its number is 2.
  EXPECT_EQ(editor::create_new_line(*state), 2);
  ASSERT_EQ(ps->lines_list.size(), 3u);
  EXPECT_EQ(state->editing_line, 2);
  EXPECT_EQ(state->editing_event_layer, 0);
  EXPECT_EQ(L(2).line_name, "Untitled");
  EXPECT_EQ(L(2).father, -1);
  EXPECT_EQ(L(2).scene, ps.get());
  EXPECT_GE(L(2).event_layers.size(), 1u);
  EXPECT_TRUE(history.size() == 0);  // not an undoable action
  // The new line takes notes like any other.
  EXPECT_EQ(road->add_note(efix::make_note(1, 2, 2), L(2)), 1);
  EXPECT_EQ(ps->notes_num, 1);
}

}  // namespace
