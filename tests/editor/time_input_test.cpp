/*
 * Checks the start and end times behind the editor's time fields without drawing them: each test
 * sets the times, acts as a button, text field or menu would, then compares times, texts and the
 * number of change calls. A time is whole beats plus a fraction, so {0, 3, 4} is 3/4 of a beat. A
 * refused edit keeps the times, puts their texts back and reports no change.
 */
#include "editor/model/time_input.h"

#include <gtest/gtest.h>

#include "core/event.h"
#include "core/messages.h"

using core::BeatTime;
using editor::TimeValueInput;

namespace {

// The callback captures this, so an Input must stay where it was built and not be copied or moved.
struct Input {
  TimeValueInput in;
  int changes = 0;
  explicit Input(BeatTime s = {1, 0, 1}, BeatTime e = {2, 0, 1}) {
    in.changed = [this] { ++changes; };
    // Setting the times must not call changed, although it is already connected: the tests count
    // from 0 after this.
    in.set_time(s, e);
  }
};

}  // namespace

TEST(TimeValueInput, StepsByGridAndBeatWithRefusals) {
  struct Case {
    BeatTime s, e;
    bool start, add;
    int step;
    bool limit, single;
    BeatTime want_s, want_e;  // equal to s, e when refused
  };
  const BeatTime one{1, 0, 1}, two{2, 0, 1}, zero{0, 0, 1};
  // Step 0 is one grid step and step 1 a whole beat. In the first row 1 - 1/4 gives {0, 3, 4}; in
  // the last, 1/4 - 1 would be -3/4, so both times stay.
  const Case cases[] = {
      {one, two, true, false, 0, true, false, {0, 3, 4}, two},  // back one grid step
      {one, two, true, true, 0, true, false, {1, 1, 4}, two},
      {one, two, false, true, 1, true, false, one, {3, 0, 1}},
      {one, two, false, false, 1, true, false, one, two},   // end onto start: refused
      {one, two, false, false, 1, false, false, one, one},  // allowed without the limit
      {one, two, true, true, 1, false, false, two, two},
      {one, two, true, true, 0, false, false, {1, 1, 4}, two},
      {zero, one, true, false, 0, true, false, zero, one},          // below beat 0
      {one, one, true, true, 0, true, true, {1, 1, 4}, {1, 1, 4}},  // one time moves both
      {{0, 1, 4}, {0, 1, 4}, true, false, 1, true, true, {0, 1, 4}, {0, 1, 4}},
  };
  for (const Case& c : cases) {
    Input t(c.s, c.e);
    t.in.limit_equality = c.limit;
    t.in.set_single_time_mode(c.single);
    t.in.change_time(c.start, c.add, c.step);
    bool refused = c.want_s == c.s && c.want_e == c.e;
    EXPECT_EQ(t.in.start_time(), c.want_s) << t.in.start_text;
    EXPECT_EQ(t.in.end_time(), c.want_e) << t.in.end_text;
    EXPECT_EQ(t.changes, refused ? 0 : 1);
    // The texts are checked after a refusal too, since they must keep showing the times in force.
    EXPECT_EQ(t.in.start_text, core::Tools::array_beat_to_string(c.want_s));
    EXPECT_EQ(t.in.end_text, core::Tools::array_beat_to_string(c.want_e));
  }
}

TEST(TimeValueInput, GridStepFixedAtCreation) {
  TimeValueInput::sub_vline_num = 8;
  TimeValueInput eight;
  // Changed before the checks, to show that an existing input keeps its 1/8 step. The value is
  // static, and the quarter steps expected in the table test need it left at 4.
  TimeValueInput::sub_vline_num = 4;
  EXPECT_EQ(eight.time_add[0], (BeatTime{0, 1, 8}));
  EXPECT_EQ(TimeValueInput().time_add[0], (BeatTime{0, 1, 4}));
  EXPECT_EQ(eight.time_add[1], (BeatTime{1, 0, 1}));
}

TEST(TimeValueInput, TypedTimesExchangeAndBadTextIsRefused) {
  DebugLayer.reset();
  Input t({0, 0, 1}, {1, 0, 1});
  EXPECT_EQ(t.in.start_text, "0 0 1");
  t.in.start_text = "2 0 1";
  t.in.start_time_enter(true);  // editing started: nothing read
  EXPECT_EQ(t.changes, 0);
  // The typed start, beat 2, is past the end at beat 1, so the two swap. Both fields change but
  // only one call is made.
  t.in.start_time_enter(false);
  EXPECT_EQ(t.in.start_time(), (BeatTime{1, 0, 1}));
  EXPECT_EQ(t.in.end_time(), (BeatTime{2, 0, 1}));
  EXPECT_EQ(t.in.start_text, "1 0 1");
  EXPECT_EQ(t.in.end_text, "2 0 1");
  EXPECT_EQ(t.changes, 1);

  // The first eight break the format, by count, spacing, range or non-integer parts; the last is
  // well formed but lies before beat 0.
  for (const char* bad : {"1 2", "1 2 3 4", "1  2 4", "99999999999 0 1", "", "1 a 4", "1.5 0 1",
                          "1 2 4 ", "-1 0 1"}) {
    t.in.end_text = bad;
    t.in.end_time_enter(false);
    EXPECT_EQ(t.in.end_text, "2 0 1") << bad;
    EXPECT_EQ(t.in.end_time(), (BeatTime{2, 0, 1}));
  }
  EXPECT_EQ(t.changes, 1);
  EXPECT_EQ(DebugLayer.all.size(), 9u);
  // Newest message first: entry 0 belongs to "-1 0 1", typed last, and entry 1 to the text before
  // it.
  EXPECT_EQ(DebugLayer.all[0].text, "时间不能早于第0拍");
  EXPECT_EQ(DebugLayer.all[1].text, "时间格式错误：请输入以空格分隔的三个整数，例如 1 2 4");
  EXPECT_EQ(DebugLayer.all[0].type, "error");

  // One time: the hidden end field does not swap with the typed time.
  t.in.set_single_time_mode(true);
  EXPECT_FALSE(t.in.end_row_visible());
  // Beat 5.5 is past the old end at 2, so with two times this would swap and leave the start at 2.
  t.in.start_text = "5 1 2";
  t.in.start_time_enter(false);
  EXPECT_EQ(t.in.start_time(), (BeatTime{5, 1, 2}));
  EXPECT_EQ(t.in.end_time(), (BeatTime{5, 1, 2}));
  DebugLayer.reset();
}

TEST(TimeValueInput, ExtraMenusTakeTheNeighbours) {
  // Each neighbour has different start and end times, so taking the wrong edge would show: 0 for
  // 3/4 here, 5 for 4.5 in the next event.
  auto last = std::make_shared<core::Event>();
  last->set_start_time({0, 0, 1});
  last->set_end_time({0, 3, 4});
  auto next = std::make_shared<core::Event>();
  next->set_start_time({4, 1, 2});
  next->set_end_time({5, 0, 1});

  Input t({1, 0, 1}, {2, 0, 1});
  EXPECT_FALSE(t.in.extra_visible());  // hidden while show_extra is true
  t.in.set_show_extra(false);
  EXPECT_TRUE(t.in.extra_visible());

  t.in.extra_start(0);  // no neighbour: nothing moves, but the change is still given
  EXPECT_EQ(t.in.start_time(), (BeatTime{1, 0, 1}));
  EXPECT_EQ(t.changes, 1);
  t.in.last = last;
  t.in.next = next;
  t.in.extra_start(0);
  t.in.extra_end(0);
  EXPECT_EQ(t.in.start_time(), (BeatTime{0, 3, 4}));
  EXPECT_EQ(t.in.end_time(), (BeatTime{4, 1, 2}));
  EXPECT_EQ(t.in.end_text, "4 1 2");
  // One call from the menu without a neighbour, then one for each of the two that moved a time.
  EXPECT_EQ(t.changes, 3);
}
