/*
 * Checks how a note timeline turns pointer input into chart edits, and which notes it draws. The
 * fixture loads a chart of one line, builds a NoteShower on the road, and feeds it press, advance,
 * move and release in that order, since the time that passes after the press decides between a tap
 * and a hold. The tests then read the outcome from the line's notes, the selection in the editor
 * state and the undo history.
 */
#include <gtest/gtest.h>

#include "editor/model/shower_notes.h"
#include "editor_fixture.h"

namespace {

using core::BeatTime;
using core::NotePtr;

// A 1920 px strip over the default 1920-unit range (strip x = chart x + 960), 1 s = 300 px;
// 60 BPM with 4 steps: a grid line every 75 px above the now line at 870.
struct NoteShowerTest : efix::Editor {
  std::unique_ptr<editor::NoteShower> s;
  void SetUp() override {
    efix::Editor::SetUp();
    load(fixture::chart({fixture::line()}));
    s = std::make_unique<editor::NoteShower>(*road);
    s->width = 1920;
    s->height = 1000;
    s->beat_space = 0.3;
    s->grid_end = 100;
  }
  void TearDown() override {
    // The shower was built on *road, so it has to go before the base fixture takes its own objects
    // down.
    s.reset();
    efix::Editor::TearDown();
  }
  double X(double chart_x) const { return chart_x + 960; }
  double Y(double seconds) const { return s->y_of(seconds); }
  // Only advance lets time pass: the default 0.1 s is a tap, while 0.3 s makes the same call a
  // long press.
  void tap(double x, double y, double hold = 0.1) {
    s->press(x, y);
    s->advance(hold);
    s->release(x, y);
  }
  // Press, wait past the hold time, move through the points, release at the last.
  void hold_drag(double x, double y, const std::vector<std::pair<double, double>>& path) {
    s->press(x, y);
    s->advance(0.3);
    double px = x, py = y;
    for (auto [nx, ny] : path) {
      // move also takes the step from the previous point, so px and py must follow along; the
      // first step is measured from the press.
      s->move(nx, ny, nx - px, ny - py);
      px = nx;
      py = ny;
    }
    s->release(px, py);
  }
  NotePtr put(int type, double start, double end, double x) {
    NotePtr n = efix::make_note(type, start, end, x);
    road->add_note(n, L(0), false);
    return n;
  }
  std::string last_action() const { return history.get_current_action_name(); }
};

TEST_F(NoteShowerTest, LanesAndTheirCentres) {
  // 20 lanes over 1920 units: chart x -912, -816, ... 912.
  EXPECT_DOUBLE_EQ(s->shower_to_note(s->lane_x(0)), -912);
  EXPECT_DOUBLE_EQ(s->shower_to_note(s->lane_x(19)), 912);
  // A lane is 1920 / 20 = 96 wide, so -900 falls in -960 to -864 and 40 in 0 to 96, and each goes
  // to its lane's middle.
  EXPECT_DOUBLE_EQ(s->correct_pos(X(-900)), X(-912));
  EXPECT_DOUBLE_EQ(s->correct_pos(X(40)), X(48));
  EXPECT_DOUBLE_EQ(s->correct_pos(X(0)), X(48)) << "exactly between two lanes: the right one";
  // Whatever the strip's width, a lane's chart x is exact (files keep floored thousandths).
  s->width = 691.5;
  // 5 px right of the middle is 5 * 1920 / 691.5, about 13.9 units, so still the lane from 0 to
  // 96. Plain equality is used because the odd width must leave no rounding error.
  EXPECT_EQ(s->note_x_at(691.5 / 2 + 5), 48.0);
  EXPECT_EQ(s->note_x_at(3), -912.0);
  s->vline_number = 0;
  EXPECT_DOUBLE_EQ(s->correct_pos(123.4), 123.4);
}

TEST_F(NoteShowerTest, TapAddsANoteOnTheLaneAndGridLineBelowAndUndoRemovesIt) {
  state->adding_note_type = 3;
  tap(X(30), Y(1.3));  // 1.3 s snaps down to [1, 1, 4]
  ASSERT_EQ(L(0).notes.size(), 1u);
  const core::Note& n = *L(0).notes[0];
  EXPECT_EQ(n.type, 3);
  // At 60 BPM 1.3 s is beat 1.3, and the grid line below it is 1 + 1/4 = 1.25.
  EXPECT_EQ(n.start_time, BeatTime(1, 1, 4));
  EXPECT_EQ(n.end_time, BeatTime(1, 1, 4));
  EXPECT_DOUBLE_EQ(n.position_x, 48);
  EXPECT_EQ(ps->notes_list.size(), 1u) << "the preview's own list has it too";
  EXPECT_EQ(last_action(), "添加按键");
  history.undo();
  EXPECT_TRUE(L(0).notes.empty());
}

// The first tap adds a hold of zero length and keeps it in adding_hold; the second sets its other
// end and clears adding_hold. They are separate undo steps, so one undo brings back the zero
// length and the next removes the note.
TEST_F(NoteShowerTest, TwoTapHoldAndItsTwoUndos) {
  state->adding_note_type = 2;
  tap(X(0), Y(2.0));
  ASSERT_EQ(L(0).notes.size(), 1u);
  NotePtr hold = L(0).notes[0];
  EXPECT_EQ(state->adding_hold, hold);
  EXPECT_EQ(hold->start_time.beats(), hold->end_time.beats());
  tap(X(-500), Y(1.0));  // anywhere, and below the first: start and end swap
  EXPECT_FALSE(state->adding_hold);
  EXPECT_DOUBLE_EQ(hold->start_time.beats(), 1.0);
  EXPECT_DOUBLE_EQ(hold->end_time.beats(), 2.0);
  EXPECT_EQ(L(0).notes.size(), 1u) << "the second tap adds nothing";
  EXPECT_EQ(last_action(), "修改Hold时间");
  history.undo();
  EXPECT_DOUBLE_EQ(hold->start_time.beats(), 2.0);
  EXPECT_DOUBLE_EQ(hold->end_time.beats(), 2.0);
  history.undo();
  EXPECT_TRUE(L(0).notes.empty());
}

TEST_F(NoteShowerTest, PickingRules) {
  NotePtr tap_note = put(1, 2.0, 2.0, 0);
  NotePtr hold = put(2, 4.0, 6.0, 400);
  NotePtr later = put(1, 4.5, 4.5, 400);
  const double px100 = 100.0 / 300;  // 100 px in seconds
  struct Case {
    const char* what;
    double t, x;
    NotePtr want;
  };
  // At 4.2 the later tap has not begun, so only the hold matches. At 4.6 both do, since 4.6 is
  // just 30 px past 4.5.
  for (const Case& c : {
           Case{"on it", 2.0, X(0), tap_note},
           Case{"64 px beside", 2.0, X(64), tap_note},
           Case{"65 px beside", 2.0, X(65), nullptr},
           Case{"100 px above", 2.0 + px100, X(0), tap_note},
           Case{"more than 100 px above", 2.0 + px100 + 0.01, X(0), nullptr},
           Case{"just below its start", 1.99, X(0), nullptr},
           Case{"inside a hold", 4.2, X(400), hold},
           Case{"of two, the one that starts last", 4.6, X(400), later},
       }) {
    EXPECT_EQ(s->get_note_by_time(c.t, c.x), c.want) << c.what;
  }
}

TEST_F(NoteShowerTest, TapsSelectByMode) {
  NotePtr a = put(1, 1.0, 1.0, 0), b = put(1, 2.0, 2.0, 0);
  tap(X(0), Y(1.0));  // add mode: a tap on a note selects only it
  EXPECT_EQ(state->editing_note(), std::vector<NotePtr>{a});
  tap(X(0), Y(2.0));
  EXPECT_EQ(state->editing_note(), std::vector<NotePtr>{b});
  tap(X(0), Y(2.0));  // on the selected one: unselected
  EXPECT_TRUE(state->editing_note().empty());
  EXPECT_EQ(last_action(), "取消选择按键");
  EXPECT_EQ(L(0).notes.size(), 2u) << "no note was added";
  state->change_edit_mode(editor::EditMode::select);
  tap(X(0), Y(1.0));
  tap(X(0), Y(2.0));
  EXPECT_EQ(state->editing_note(), (std::vector<NotePtr>{a, b})) << "select mode adds to it";
  state->change_edit_mode(editor::EditMode::remove);
  // Removing a also takes it out of the selection, so no deleted note stays selected.
  tap(X(0), Y(1.0));
  EXPECT_EQ(L(0).notes.size(), 1u);
  EXPECT_EQ(last_action(), "移除按键");
  EXPECT_EQ(state->editing_note(), std::vector<NotePtr>{b});
}

TEST_F(NoteShowerTest, LongPressDeletesAndADragFromEmptySpaceErases) {
  put(1, 1.0, 1.0, 0);
  tap(X(0), Y(1.0), 0.3);
  EXPECT_TRUE(L(0).notes.empty()) << "a long press on a note deletes it";
  EXPECT_EQ(last_action(), "移除按键");
  for (double t : {1.0, 1.5, 2.0}) put(1, t, t, 0);
  NotePtr aside = put(1, 1.5, 1.5, 600);
  // The press has to land on empty space: at 0.5 s no note has begun. The first three points then
  // meet one note apiece, while aside is 600 px off the path, far beyond the 64 px reach.
  hold_drag(X(0), Y(0.5), {{X(0), Y(1.0)}, {X(0), Y(1.5)}, {X(0), Y(2.0)}, {X(0), Y(2.4)}});
  ASSERT_EQ(L(0).notes.size(), 1u);
  EXPECT_EQ(L(0).notes[0], aside);
}

TEST_F(NoteShowerTest, HoldDragMovesTheSelectionByLanesAndGridLinesAndUndoPutsItBack) {
  NotePtr a = put(1, 1.0, 1.0, 48), b = put(2, 2.0, 3.0, 240);
  select_notes(*road, {a, b});
  // Grab a and go two lanes right (192 units) and two grid lines up (0.5 beat).
  hold_drag(X(48), Y(1.0), {{X(48) + 100, Y(1.2)}, {X(48) + 192, Y(1.5)}});
  // Both notes take the same shift, so the hold keeps its length of 1 beat: 2.0 to 3.0 becomes 2.5
  // to 3.5.
  EXPECT_DOUBLE_EQ(a->position_x, 240);
  EXPECT_DOUBLE_EQ(b->position_x, 432);
  EXPECT_DOUBLE_EQ(a->start_time.beats(), 1.5);
  EXPECT_DOUBLE_EQ(b->start_time.beats(), 2.5);
  EXPECT_DOUBLE_EQ(b->end_time.beats(), 3.5);
  EXPECT_EQ(last_action(), "移动按键");
  EXPECT_EQ(L(0).notes.size(), 2u);
  history.undo();
  EXPECT_DOUBLE_EQ(a->position_x, 48);
  EXPECT_DOUBLE_EQ(b->position_x, 240);
  EXPECT_DOUBLE_EQ(a->start_time.beats(), 1.0);
  EXPECT_DOUBLE_EQ(b->end_time.beats(), 3.0);
  // The start in seconds is stored beside the beat time, so undo has to restore it too.
  EXPECT_DOUBLE_EQ(a->start_time_second, 1.0);
}

TEST_F(NoteShowerTest, BoxSelectsWhatItCoversAndUndoLeavesEarlierSelections) {
  std::vector<NotePtr> in;
  for (int i = 0; i < 5; ++i) in.push_back(put(1, 1.0 + 0.25 * i, 1.0 + 0.25 * i, 96 * i));
  // Its time is within the box, so only its x of 900, past the edge at 500, keeps it out.
  NotePtr out = put(1, 1.5, 1.5, 900);
  NotePtr earlier = put(1, 5.0, 5.0, 0);
  // in[2] also lies under the box, so an undo that unselected everything covered would wrongly
  // lose it.
  select_notes(*road, {earlier, in[2]});
  state->change_edit_mode(editor::EditMode::select);
  hold_drag(X(-30), Y(0.9), {{X(500), Y(2.1)}});
  for (const auto& n : in) EXPECT_TRUE(state->is_selected(n.get()));
  EXPECT_FALSE(state->is_selected(out.get()));
  EXPECT_FALSE(s->drag_box);
  EXPECT_EQ(last_action(), "选择按键");
  history.undo();
  EXPECT_TRUE(state->is_selected(earlier.get()));
  EXPECT_TRUE(state->is_selected(in[2].get())) << "it was selected before the box";
  EXPECT_FALSE(state->is_selected(in[0].get()));
}

TEST_F(NoteShowerTest, DrawsOnlyWhatIsOnScreen) {
  for (int i = 0; i < 400; ++i) put(1, 0.25 * i, 0.25 * i, 0);
  put(2, 0.0, 60.0, 300);  // a long hold from the start runs through every screen
  Game.current_time = 50;
  std::vector<editor::TimelineItem> items;
  s->visible_notes(items);
  // The strip shows about 1000 / 300 s of chart: some 14 taps and the hold.
  EXPECT_GE(items.size(), 12u);
  EXPECT_LE(items.size(), 17u);
  bool hold_seen = false;
  for (const auto& it : items) {
    // Items need only overlap the strip, as the hold runs past both its edges.
    EXPECT_LT(it.rect.y, s->height);
    EXPECT_GT(it.rect.bottom(), 0);
    hold_seen |= it.icon == 2;
  }
  // The hold begins 50 s before the now line, so choosing notes by start time alone would miss it.
  EXPECT_TRUE(hold_seen);
}

}  // namespace
