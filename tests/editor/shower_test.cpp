/*
 * Drives the editor's vertical time strip without a window: size and tempo are set by hand,
 * pointer input is fed in as press, advance, move and release calls, and a subclass records which
 * hooks fire. Height stands for time measured from the now line, at 1000 * beat_space pixels a
 * second, so the default of 1.2 puts one second 1200 px higher. The clock and tempo list live in
 * the global Game, which the fixture resets around each test.
 */
#include "editor/model/shower.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs every hook as one word.
class Probe : public editor::Shower {
 public:
  std::vector<std::string> log;
  std::vector<editor::ShowerRect> boxes;
  bool select = false;
  // Steps in a beat, handed out by sub_section_num. Tests change it between calls and expect the
  // next grid or snap to follow.
  int n = 4;
  int sub_section_num() const override { return n; }
  bool box_mode() const override { return select; }
  // Lets a test hide the box in the middle of a gesture.
  void hide() { hide_box(); }

 protected:
  void on_touch(const editor::ShowerEvent&) override { log.push_back("touch"); }
  void on_released(const editor::ShowerEvent&) override { log.push_back("tap"); }
  void on_hold_released(const editor::ShowerEvent&) override { log.push_back("long"); }
  void on_hold_drag(const editor::ShowerEvent&) override { log.push_back("drag"); }
  void on_box_selected(const editor::ShowerRect& r) override {
    log.push_back("box");
    boxes.push_back(r);
  }
};

class ShowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Game.reset();
    // At 120 BPM a beat lasts 0.5 s, which is 600 px at the default scale.
    Game.bpm_list = {{core::BeatTime(0, 0, 1), 120.0}};
    s.width = 800;
    s.height = 1000;
  }
  void TearDown() override { Game.reset(); }
  Probe s;
};

TEST_F(ShowerTest, TimesAndPositions) {
  Game.current_time = 3;
  const double now_y = s.height - editor::Shower::bottom_offset;
  EXPECT_DOUBLE_EQ(s.now_line_y(), now_y);
  EXPECT_DOUBLE_EQ(s.get_time_by_pos(now_y), 3);
  EXPECT_DOUBLE_EQ(s.get_time_by_pos(now_y - 1200), 4);
  EXPECT_DOUBLE_EQ(s.y_of(4), now_y - 1200);
  // Half the scale doubles the time per pixel: 1200 px at 600 px a second is 2 s, so 3 becomes 5.
  s.beat_space = 0.6;
  EXPECT_DOUBLE_EQ(s.get_time_by_pos(now_y - 1200), 5);
  EXPECT_DOUBLE_EQ(s.note_to_shower(480), 600);  // three quarters of 800
  EXPECT_DOUBLE_EQ(s.note_to_shower(-960), 0);
  EXPECT_DOUBLE_EQ(s.shower_to_note(600), 480);
  // The second corner is left of and above the first, yet the sizes must come out positive: 50 -
  // 10 = 40 and 90 - 20 = 70.
  editor::ShowerRect r = editor::Shower::make_rect(50, 90, 10, 20);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 20);
  EXPECT_EQ(r.w, 40);
  EXPECT_EQ(r.h, 70);
}

TEST_F(ShowerTest, GridLinesLabelsAndEnd) {
  s.grid_end = 100;
  std::vector<editor::GridLine> g;
  s.grid(g);
  // 120 BPM, 4 steps: a line every 0.125 s, 150 px apart, from the now line up.
  ASSERT_GE(g.size(), 6u);
  const char* labels[] = {"0", "/1", "/2", "/3", "1", "/1"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(g[i].label, labels[i]);
    EXPECT_EQ(g[i].whole, i % 4 == 0);
    EXPECT_NEAR(g[i].y, s.now_line_y() - 150 * i, 1e-9);
  }
  for (const auto& l : g) {
    EXPECT_GE(l.y, 0);
    EXPECT_LE(l.y, s.height);
  }
  // Lines below the now line fill the bottom of the strip too.
  Game.current_time = 10.05;
  // The vector still holds the earlier lines, whose front lay exactly on the now line, so the
  // check below needs grid to replace them. The line at 10.0 s is 0.05 s back, 60 px below the now
  // line.
  s.grid(g);
  EXPECT_GT(g.front().y, s.now_line_y());
  // The grid stops at its end.
  s.grid_end = 10.3;
  s.grid(g);
  ASSERT_FALSE(g.empty());
  for (const auto& l : g) EXPECT_LE(s.get_time_by_pos(l.y), 10.3 + 1e-9);
  // A subdivision below 1 counts as 1; a scale that packs the strip stays bounded.
  s.n = 0;
  s.grid_end = 1e6;
  s.grid(g);
  EXPECT_FALSE(g.empty());
  for (const auto& l : g) EXPECT_TRUE(l.whole);
  s.n = 64;
  s.beat_space = 1e-6;
  // At 0.001 px and 128 lines a second, one pixel would hold 128,000 lines, so neither the height
  // nor grid_end keeps the count small here.
  s.grid(g);
  EXPECT_LE(g.size(), 20000u);
}

TEST_F(ShowerTest, SnapsToTheGridLineAtOrBelowAcrossTempoChanges) {
  // 120 BPM for two beats (1 s), then 60 BPM.
  Game.bpm_list = {{core::BeatTime(0, 0, 1), 120.0}, {core::BeatTime(2, 0, 1), 60.0}};
  struct Case {
    double t;
    core::BeatTime want;
  };
  // For 0.7, 1.4 beats is beat 1 with 0.4 left, and 0.4 * 4 = 1.6 rounds down to step 1. For 3.9,
  // the 2.9 s after the tempo change add 2.9 beats to 2, giving 4.9 and so step 3 of beat 4.
  // Negative times round down too: -0.1 is beat -0.2, or -1 plus 0.8, hence step 3 of beat -1.
  for (const Case& c : {Case{0.6, {1, 0, 4}}, Case{0.7, {1, 1, 4}}, Case{0.0, {0, 0, 4}},
                        Case{0.999, {1, 3, 4}}, Case{1.0, {2, 0, 4}}, Case{1.25, {2, 1, 4}},
                        Case{1.2499, {2, 0, 4}}, Case{3.9, {4, 3, 4}}, Case{-0.1, {-1, 3, 4}}}) {
    EXPECT_EQ(s.beat_at_or_before(c.t), c.want) << c.t;
    // The same through a height.
    const double y = s.y_of(c.t);
    // Times such as 1.0 and 1.25 sit right on a line, so rounding on the way through pixels must
    // not drop them to the step before.
    EXPECT_EQ(s.get_beat_by_pos(y), c.want) << c.t;
  }
  s.n = 3;
  EXPECT_EQ(s.beat_at_or_before(1 + 2.0 / 3), core::BeatTime(2, 2, 3));
}

// One Probe runs all the cases, so a gesture must leave no state behind for the next. The hold
// time lies between 0.1 s and 0.3 s: a move before it makes a scroll, a move after it a hold-drag.
TEST_F(ShowerTest, GestureMachine) {
  int stops = 0;
  s.stop_playback = [&] { ++stops; };
  struct Step {
    char what;  // p press, a advance, m move, r release
    double v = 0;
  };
  struct Case {
    const char* name;
    bool select;
    std::vector<Step> steps;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"tap", false, {{'p'}, {'a', 0.1}, {'r'}}, {"touch", "tap"}},
      {"long press", false, {{'p'}, {'a', 0.3}, {'r'}}, {"touch", "long"}},
      {"early move scrolls",
       false,
       {{'p'}, {'a', 0.1}, {'m'}, {'a', 0.5}, {'m'}, {'r'}},
       {"touch"}},
      {"hold-drag",
       false,
       {{'p'}, {'a', 0.3}, {'m'}, {'m'}, {'r'}},
       {"touch", "drag", "drag", "long"}},
      {"box in select mode",
       true,
       {{'p'}, {'a', 0.3}, {'m'}, {'r'}},
       {"touch", "drag", "long", "box"}},
  };
  for (const Case& c : cases) {
    s.log.clear();
    s.select = c.select;
    double y = 500;
    for (const Step& st : c.steps) {
      if (st.what == 'p') s.press(100, y);
      if (st.what == 'a') s.advance(st.v);
      if (st.what == 'm') s.move(140, y += 50, 40, 50);
      // The release is at x 140 even where nothing moved, and those cases still expect tap or
      // long.
      if (st.what == 'r') s.release(140, y);
    }
    EXPECT_EQ(s.log, c.log) << c.name;
    EXPECT_FALSE(s.holding);
    EXPECT_FALSE(s.drag_box);
  }
  // The boxes are not cleared between cases, so this also proves that a hold-drag outside select
  // mode gives none.
  EXPECT_EQ(s.boxes.size(), 1u);
  EXPECT_EQ(s.boxes[0].x, 100);
  EXPECT_EQ(s.boxes[0].w, 40);
  EXPECT_EQ(s.boxes[0].h, 50);
}

TEST_F(ShowerTest, ScrollDragMovesTheClockWithTheFingerAndStopsPlayback) {
  int stops = 0;
  s.stop_playback = [&] { ++stops; };
  Game.current_time = 2;
  s.press(100, 300);
  s.move(100, 310, 0, 10);  // decides the scroll, moves nothing
  EXPECT_DOUBLE_EQ(Game.current_time, 2);
  EXPECT_EQ(stops, 0);
  s.move(100, 1510, 0, 1200);  // down by 1200 px at 1.2: a second later
  EXPECT_DOUBLE_EQ(Game.current_time, 3);
  EXPECT_EQ(stops, 1);
  // The heights differ by 1510 but the delta says -4800, and the clock follows the delta: 4800 /
  // 1200 is 4 s back from 3.
  s.move(100, 0, 0, -4800);  // the clock may go below 0 here
  EXPECT_DOUBLE_EQ(Game.current_time, -1);
  s.release(100, 0);
  EXPECT_TRUE(s.log == std::vector<std::string>{"touch"});
  // Moves without a press are hover: nothing.
  s.move(10, 10, 0, 500);
  EXPECT_DOUBLE_EQ(Game.current_time, -1);
  s.wheel(1);
  EXPECT_DOUBLE_EQ(Game.current_time, -1 + 0.1);
  // The two scrolling moves and the wheel count once each; the deciding move and the hover add
  // nothing.
  EXPECT_EQ(stops, 3);
}

TEST_F(ShowerTest, HiddenBoxSelectsNothing) {
  s.select = true;
  s.press(100, 100);
  // Long enough to count as a hold, so the next move opens a box and does not scroll.
  s.advance(0.3);
  s.move(200, 200, 100, 100);
  ASSERT_TRUE(s.drag_box_visible);
  s.hide();
  s.move(220, 220, 20, 20);
  EXPECT_FALSE(s.drag_box_visible) << "a hidden box stays hidden for the gesture";
  s.release(220, 220);
  EXPECT_TRUE(s.boxes.empty());
}

}  // namespace
