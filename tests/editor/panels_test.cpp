// The editor's three panels driven through their handlers, on the demo chart opened as the
// editor opens it, without a display.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "editor/batch_copy_view.h"
#include "editor/editor_screen.h"
#include "editor/model/batch_copy.h"
#include "editor/model/time_input.h"
#include "editor/model/undo_redo.h"
#include "editor/panel_bottom_view.h"
#include "editor/panel_left_view.h"
#include "editor/panel_right_view.h"

namespace fs = std::filesystem;

namespace {

// Opens a private copy of the demo chart in an EditorScreen with a scripted clock. The panels,
// state and scene are all reached through the screen, so the accessors work only while it exists,
// between SetUp and TearDown.
struct PanelHandlers : ::testing::Test {
  fs::path dir;
  // Shared with the screen's audio, so tests can set the song length and read back speed and
  // position.
  std::shared_ptr<core::ScriptedClock> clock = std::make_shared<core::ScriptedClock>();
  std::unique_ptr<editor::EditorScreen> screen;

  void SetUp() override {
    // These are globals of the whole process, so anything an earlier test left in them would carry
    // over into this one.
    Game.reset();
    Option.reset();
    DebugLayer.reset();
    Path.reset();
    ::UndoRedoManager.clear();
    // The test name and process id keep tests that run at the same time out of each other's
    // folders.
    dir = fs::temp_directory_path() /
          ("orvalith_panels_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    // fs::copy refuses to overwrite existing files, so a folder left by an earlier run would make
    // it fail.
    fs::remove_all(dir);
    fs::copy(std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart", dir,
             fs::copy_options::recursive);
    clock->song_length = 30;
    play::PlayAudio audio;
    audio.clock = clock;
    screen = std::make_unique<editor::EditorScreen>(dir.string(), audio);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a screen that
    // did not open.
    ASSERT_TRUE(screen->open()) << screen->load_error();
    // The opening a frame after the screen's first.
    screen->process(0);
    screen->process(0);
    ASSERT_TRUE(screen->opened_workspace());
  }
  void TearDown() override {
    // The screen goes first, while its chart folder and the globals are still there.
    screen.reset();
    fs::remove_all(dir);
    ::UndoRedoManager.clear();
    Game.reset();
    Option.reset();
    DebugLayer.reset();
    Path.reset();
  }
  editor::PanelLeft& left() { return screen->panel_left(); }
  editor::PanelBottom& bottom() { return screen->panel_bottom(); }
  editor::PanelRight& right() { return screen->panel_right(); }
  editor::EditorState& state() { return screen->state(); }
  core::PlayScene& scene() { return screen->preview().scene(); }
  int lines() const { return static_cast<int>(screen->preview().scene().lines_list.size()); }
};

TEST_F(PanelHandlers, OpeningSetsGridLayerSectionAndTheChoosersRange) {
  // The grid step is held twice, in the state and in a static of the time inputs, so the checks
  // read both.
  EXPECT_EQ(state().sub_section_num, 4);
  EXPECT_EQ(editor::TimeValueInput::sub_vline_num, 4);
  EXPECT_EQ(state().editing_event_layer, 0);
  EXPECT_EQ(left().section(), editor::PanelLeft::kEdit);
  // Lines are numbered from 0, so the highest choice is one less than their count.
  EXPECT_EQ(left().current_line.max_value, lines() - 1);
  EXPECT_TRUE(screen->notes_shown() && screen->events_shown());

  // The grid follows its box, the time inputs' step with it; below 1 is refused.
  left().hline_number.increment();
  EXPECT_EQ(state().sub_section_num, 5);
  EXPECT_EQ(editor::TimeValueInput::sub_vline_num, 5);
  // The refused 0 must leave both copies of the step at the 5 set above.
  left().change_hline_number(0);
  EXPECT_EQ(state().sub_section_num, 5);
  EXPECT_EQ(editor::TimeValueInput::sub_vline_num, 5);
}

// The button of the layer being edited is the disabled one, so a switch disables one button and
// frees another. Layers 0 and 2 show five columns, and layer 4 replaces them with four others.
TEST_F(PanelHandlers, LayerFourShowsTheExtendedColumnsAndDisablesItsButton) {
  editor::EventShower& es = screen->event_shower();
  EXPECT_EQ(es.type_list().size(), 5u);
  EXPECT_FALSE(left().layer_enabled(0));
  left().change_edit_event_layer(4);
  EXPECT_TRUE(es.extended());
  EXPECT_EQ(es.type_list(),
            (std::vector<core::Channel>{core::Channel::scale_x, core::Channel::scale_y,
                                        core::Channel::color, core::Channel::text}));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(left().layer_enabled(i)) << i;
  EXPECT_FALSE(left().layer_enabled(4));
  left().change_edit_event_layer(2);
  EXPECT_EQ(es.type_list().size(), 5u);
  EXPECT_TRUE(left().layer_enabled(4));
  EXPECT_FALSE(left().layer_enabled(2));
}

TEST_F(PanelHandlers, ChangingLineClearsSelectionsAndPendingAddsAndTheChooserFollowsDeletes) {
  core::JudgeLine& l0 = *scene().lines_list[0];
  state().select_notes({l0.notes[0], l0.notes[1]});
  const auto& xs = l0.event_layers[0]->channel(core::Channel::x)->list;
  ASSERT_FALSE(xs.empty());
  state().select_events({xs[0]});
  // Which note and event are used does not matter: the pending adds only have to be set, to show
  // that changing line drops them.
  state().adding_hold = l0.notes[2];
  state().adding_event = xs[0];
  left().current_line.increment();  // the chooser's + button
  EXPECT_EQ(state().editing_line, 1);
  EXPECT_TRUE(state().editing_note().empty());
  EXPECT_TRUE(state().editing_event().empty());
  EXPECT_FALSE(state().adding_hold);
  EXPECT_FALSE(state().adding_event);

  // Wraps at both ends over the lines that exist.
  const int n = lines();
  left().current_line.set_value(0);
  left().current_line.decrement();
  EXPECT_EQ(state().editing_line, n - 1);
  left().current_line.increment();
  EXPECT_EQ(state().editing_line, 0);

  // After deleting the last line, its maximum is right at once and it shows a line that exists.
  left().change_edit_line(n - 1);
  ASSERT_TRUE(state().delect_line(n - 1));
  EXPECT_EQ(left().current_line.max_value, n - 2);
  EXPECT_EQ(left().current_line.box_value(), state().editing_line);
  EXPECT_LT(state().editing_line, n - 1);
  // With a stale maximum this step could reach n - 1, which no longer exists.
  left().current_line.increment();
  EXPECT_LT(state().editing_line, n - 1) << "never the deleted line";

  // A new line raises it and becomes the edited line on layer 0.
  left().change_edit_event_layer(4);
  // Layer 4 was chosen first so that the return to layer 0 shows. One line was deleted above, so
  // the count comes back to n and the new line's index is n - 1.
  left().create_new_line();
  EXPECT_EQ(lines(), n);
  EXPECT_EQ(left().current_line.max_value, n - 1);
  EXPECT_EQ(state().editing_line, n - 1);
  EXPECT_EQ(left().current_line.box_value(), n - 1);
  EXPECT_EQ(state().editing_event_layer, 0);
}

TEST_F(PanelHandlers, JumpReadsTheFieldAndMinusFiveMeansBeforeTheEnd) {
  // kJumpFromField makes set_time read time_field, while a plain time such as 7 is used as it is
  // and the 3 in the field is ignored. The song is 30 s long: -5 lands at 29, one second before
  // the end, and text that is no number lands at 0.
  struct Case {
    std::string field;
    double t;
    double expect;
  } cases[] = {{"-5", editor::kJumpFromField, 29},
               {"12.5", editor::kJumpFromField, 12.5},
               {"abc", editor::kJumpFromField, 0},
               {"3", 7, 7}};
  for (const Case& c : cases) {
    // Each case has to start playing again, because the jump before it stopped playback.
    bottom().change_state(true);
    ASSERT_TRUE(screen->playing());
    left().time_field = c.field;
    left().set_time(c.t);
    EXPECT_DOUBLE_EQ(Game.current_time, c.expect) << c.field;
    EXPECT_FALSE(screen->playing()) << "the jump releases the play button";
  }
}

// A label may drop digits that the setting keeps: speed 1.25 reads 1.2 but the clock gets 1.25,
// and range 2500.7 reads 2500 but is stored in full.
TEST_F(PanelHandlers, SlidersSetTheirLabelsAndThePreview) {
  left().change_song_speed(1.25);
  EXPECT_EQ(left().song_speed_text, "音乐速度: 1.2");
  EXPECT_DOUBLE_EQ(clock->speed, 1.25);
  // The slider counts in tenths. For the label 7.9 is cut to 7, giving 70.0 %, while the opacity
  // is 7.9 / 10 = 0.79.
  left().change_bg_alpha(7.9);
  EXPECT_EQ(left().bg_alpha_text, "背景不透明度：70.0 %");
  EXPECT_DOUBLE_EQ(screen->preview().opacity, 0.79);
  left().change_bg_alpha(7);
  EXPECT_EQ(left().bg_alpha_text, "背景不透明度：70.0 %");
  EXPECT_DOUBLE_EQ(screen->preview().opacity, 0.7);
  left().change_game_scale(1.5);
  EXPECT_EQ(left().game_scale_text, "视野缩放: 1.5");
  EXPECT_DOUBLE_EQ(screen->preview().camera_zoom, 1.5);
  left().change_shower_size(2500.7);
  EXPECT_EQ(left().shower_size_text, "编辑器X范围：2500");
  EXPECT_DOUBLE_EQ(state().shower_size, 2500.7);
  left().change_vline_space(0.5);
  EXPECT_DOUBLE_EQ(screen->note_shower().beat_space, 0.5);
  EXPECT_DOUBLE_EQ(screen->event_shower().beat_space, 0.5);
  left().vline_number.set_value(7);
  EXPECT_EQ(screen->note_shower().vline_number, 7);
  // Choice 0 turns the line numbers on; a press moves on to the next choice, which turns them off.
  left().line_id.set_current_select(0);
  EXPECT_TRUE(screen->preview().line_numbers);
  left().line_id.press();
  EXPECT_FALSE(screen->preview().line_numbers);
}

TEST_F(PanelHandlers, HidingTheLeftPanelSlidesItOutAndBackToItsPlace) {
  left().handle().drag(40, 30);  // dragged somewhere first
  bottom().hide_left(true);
  // Sliding out takes 0.3 s. Half way, x is between the dragged 40 and the final -250 and the
  // panel still counts as visible; only at the end is it hidden.
  left().advance(0.15);
  EXPECT_TRUE(left().visible());
  EXPECT_GT(left().offset().x, -250);
  EXPECT_LT(left().offset().x, 40);
  left().advance(0.15);
  EXPECT_FALSE(left().visible());
  EXPECT_FLOAT_EQ(left().offset().x, -250);
  EXPECT_DOUBLE_EQ(left().opacity(), 0);

  bottom().hide_left(false);
  EXPECT_TRUE(left().visible()) << "shown at once, from transparent";
  EXPECT_DOUBLE_EQ(left().opacity(), 0);
  // A third of the way through, the curve is at sqrt(1 - (2/3)^2), about 0.75, where a linear fade
  // would be at 0.33.
  left().advance(0.1);
  EXPECT_GT(left().opacity(), 0.5) << "circular ease-out: most of the way early";
  left().advance(0.2);
  // The slide ends at x 0, not at the dragged 40, while y keeps the dragged 30.
  EXPECT_FLOAT_EQ(left().offset().x, 0);
  EXPECT_FLOAT_EQ(left().offset().y, 30);
  EXPECT_DOUBLE_EQ(left().opacity(), 1);

  // Double tap on the handle and reset_pos both put a panel back.
  left().handle().tap(10.0);
  // The handle is given the time of each tap, and 0.2 s apart is close enough for a double tap.
  left().handle().tap(10.2);
  EXPECT_FLOAT_EQ(left().offset().y, 0);
  right().handle().drag(-80, 12);
  right().reset_pos();
  EXPECT_FLOAT_EQ(right().offset().x, 0);
  EXPECT_FLOAT_EQ(right().offset().y, 0);
}

TEST_F(PanelHandlers, SectionsAndShowingMultipleRefreshesItsTargets) {
  left().change_section(1);
  EXPECT_EQ(left().section(), editor::PanelLeft::kTool);
  // 7 is no section, so the call leaves the current one in place.
  left().change_section(7);
  EXPECT_EQ(left().section(), editor::PanelLeft::kTool);

  editor::BatchCopy& batch = right().multiple();
  batch.line_value = 2;
  batch.layer_value = 1;
  // add_target changes only the model. The view keeps rows of its own, which are rebuilt when the
  // section is shown.
  ASSERT_TRUE(batch.add_target());
  EXPECT_TRUE(right().multiple_view().rows().empty()) << "shown list not rebuilt yet";
  right().change_section(editor::PanelRight::kMultiple);
  ASSERT_EQ(right().multiple_view().rows().size(), 1u);
  EXPECT_EQ(right().multiple_view().rows()[0].label, "2 - 1");
  // The target's line deleted: the list says so at once.
  ASSERT_TRUE(state().delect_line(2));
  // The row stays and only its text changes, and this time without another change of section.
  EXPECT_EQ(right().multiple_view().rows()[0].label, "线丢失 - 层丢失");
  right().change_section(0);
  EXPECT_EQ(right().section(), editor::PanelRight::kEdit);
}

TEST_F(PanelHandlers, BottomBarChoices) {
  // The mode button cycles add, remove, select.
  const editor::EditMode order[] = {editor::EditMode::remove, editor::EditMode::select,
                                    editor::EditMode::add};
  // The cycle begins from add, so the first press gives remove and the third is back at add.
  for (editor::EditMode m : order) {
    bottom().edit_mode.press();
    EXPECT_EQ(state().mode, m);
  }
  bottom().change_edit_mode(2);
  EXPECT_EQ(state().mode, editor::EditMode::select);
  EXPECT_EQ(bottom().edit_mode.current_select_string(), "选择");

  // The choice is an index from 0, and here choice 1 gives note type 2.
  bottom().change_adding_type(1);
  EXPECT_EQ(state().adding_note_type, 2);

  // Choice 0 comes last, so both timelines and the note icon have to be brought back after choices
  // 1 and 2 changed them.
  struct Shown {
    int choice;
    bool notes, events;
    const char* icon;
  } shown[] = {{1, true, false, "assets/images/ui/editor/editor_event.png"},
               {2, false, true, "assets/images/ui/editor/editor_event.png"},
               {0, true, true, "assets/images/ui/editor/editor_note.png"}};
  for (const Shown& s : shown) {
    bottom().change_edit_thing(s.choice);
    EXPECT_EQ(screen->notes_shown(), s.notes) << s.choice;
    EXPECT_EQ(screen->events_shown(), s.events) << s.choice;
    EXPECT_EQ(bottom().edit_thing_icon, s.icon);
  }

  bottom().change_select_type(1);
  EXPECT_EQ(bottom().select_type_icon, "assets/images/ui/editor/editor_select_multiple.png");

  Game.current_time = 4;
  bottom().change_state(true);
  EXPECT_TRUE(screen->playing());
  EXPECT_EQ(bottom().play_icon(), "assets/images/ui/editor/editor_pause2.png");
  // The chart's offset is in milliseconds: with an offset of 200, chart time 4 would start the
  // song at 4.2 s.
  EXPECT_DOUBLE_EQ(clock->pos, 4 + scene().offset / 1000);
  bottom().change_state(false);
  EXPECT_FALSE(screen->playing());
  EXPECT_EQ(bottom().play_icon(), "assets/images/ui/editor/editor_pause1.png");

  core::JudgeLine& l0 = *scene().lines_list[0];
  // One note and one event are selected, because a single call has to empty both lists.
  state().select_notes({l0.notes[0]});
  state().select_events({l0.event_layers[0]->channel(core::Channel::x)->list[0]});
  bottom().clear_selection();
  EXPECT_TRUE(state().editing_note().empty());
  EXPECT_TRUE(state().editing_event().empty());
}

TEST_F(PanelHandlers, ErrorCheckWaitsAFrameAndStatisticsOpenTheirPopUp) {
  // The handler only marks the check as pending; the next process call does the work and posts the
  // message.
  left().clean_error_event();
  EXPECT_TRUE(left().check_pending());
  screen->process(1.0 / 60);
  EXPECT_FALSE(left().check_pending());
  bool done = false;
  // Other messages may be in the list as well, so it is searched as a whole.
  for (const auto& m : DebugLayer.all)
    done |= m.text == "检查完了喵，已经为主人删除了邪恶的事件喵！";
  EXPECT_TRUE(done);

  // Unlike the check, the pop-up is there at once, with no frame in between.
  left().data_organize_open();
  ASSERT_EQ(screen->popups().size(), 1u);
}

}  // namespace
