#include <gtest/gtest.h>

#include "editor/model/shower_events.h"
#include "editor_fixture.h"

namespace {

using core::BeatTime;
using core::Channel;
using core::EventPtr;

// Five 100 px columns (centres 50 ... 450), 1 s = 300 px, 60 BPM with 4 steps.
struct EventShowerTest : efix::Editor {
  std::unique_ptr<editor::EventShower> s;
  void SetUp() override {
    efix::Editor::SetUp();
    load(fixture::chart({fixture::line()}));
    make();
  }
  void make() {
    s = std::make_unique<editor::EventShower>(*road);
    s->width = 500;
    s->height = 1000;
    s->beat_space = 0.3;
    s->grid_end = 100;
  }
  // The shower is built on *road, so it goes before the fixture's own teardown runs.
  void TearDown() override {
    s.reset();
    efix::Editor::TearDown();
  }
  double Y(double seconds) const { return s->y_of(seconds); }
  // 0.1 s between press and release counts as a tap; hold_drag waits 0.3 s, which is long enough
  // to count as a hold.
  void tap(double x, double t) {
    s->press(x, Y(t));
    s->advance(0.1);
    s->release(x, Y(t));
  }
  void hold_drag(double x, double t0, const std::vector<std::pair<double, double>>& path) {
    s->press(x, Y(t0));
    s->advance(0.3);
    double px = x, py = Y(t0);
    // Each move carries the new position and the distance from the last one, so px and py must
    // follow every step.
    for (auto [nx, nt] : path) {
      s->move(nx, Y(nt), nx - px, Y(nt) - py);
      px = nx;
      py = Y(nt);
    }
    s->release(px, py);
  }
  core::EventManager& ch(Channel c) { return *layer(0, 0).channel(c); }
  EventPtr put(Channel c, double a, double b, double v0, double v1) {
    EventPtr e = efix::make_event(c, a, b, v0, v1);
    road->add_event(e, layer(0, 0), false);
    return e;
  }
};

TEST_F(EventShowerTest, TwoTapsAddAnEventInTheColumnTapped) {
  tap(150, 1.0);  // the second column: "y"
  ASSERT_EQ(ch(Channel::y).list.size(), 1u);
  EventPtr e = ch(Channel::y).list[0];
  EXPECT_EQ(state->adding_event, e);
  EXPECT_EQ(e->start_time, e->end_time);
  EXPECT_EQ(e->start_value, 0);
  EXPECT_EQ(history.get_current_action_name(), "添加事件");
  tap(380, 1.5);  // anywhere: two grid lines higher
  EXPECT_FALSE(state->adding_event);
  EXPECT_DOUBLE_EQ(e->end_time.beats(), 1.5);
  EXPECT_EQ(state->editing_event(), std::vector<EventPtr>{e});
  EXPECT_EQ(ch(Channel::y).list.size(), 1u);
  // One undo takes back both taps, and the selection with them.
  history.undo();
  EXPECT_TRUE(ch(Channel::y).list.empty());
  EXPECT_TRUE(state->editing_event().empty());
}

TEST_F(EventShowerTest, NewEventTakesItsNeighboursValuesAndIsRepaired) {
  put(Channel::x, 0, 1, 5, 7);
  put(Channel::x, 3, 4, 11, 13);
  tap(50, 1.5);
  EventPtr e = state->adding_event;
  ASSERT_TRUE(e);
  EXPECT_EQ(e->start_value, 7);
  EXPECT_EQ(e->end_value, 11);
  tap(50, 3.5);  // into the next event: clipped at its start
  EXPECT_DOUBLE_EQ(e->start_time.beats(), 1.5);
  EXPECT_DOUBLE_EQ(e->end_time.beats(), 3.0);
  // A second tap below the first swaps them.
  tap(250, 2.0);
  EventPtr r = state->adding_event;
  tap(250, 1.0);
  EXPECT_DOUBLE_EQ(r->start_time.beats(), 1.0);
  EXPECT_DOUBLE_EQ(r->end_time.beats(), 2.0);
  // The same grid line twice: no length, removed, and neither selected nor pending.
  tap(350, 2.0);
  EventPtr z = state->adding_event;
  // 2.1 falls on the grid line at 2.0, so start and end are equal.
  tap(350, 2.1);
  EXPECT_EQ(ch(Channel::alpha).list.size(), 0u);
  EXPECT_TRUE(said("一个事件因时间错误被删除"));
  EXPECT_FALSE(state->adding_event);
  EXPECT_FALSE(state->is_selected(z.get()));
}

TEST_F(EventShowerTest, PickingRules) {
  EventPtr a = put(Channel::x, 1, 2, 0, 1);
  EventPtr zero = put(Channel::y, 3, 3, 0, 1);
  EXPECT_EQ(s->get_event_by_time(1.5, 50), a);
  // The touch area ends just short of 40 px from the centre: 89 is 39 px from 50 and hits, 90 is
  // 40 px away and misses.
  EXPECT_EQ(s->get_event_by_time(1.5, 89), a);
  EXPECT_EQ(s->get_event_by_time(1.5, 90), nullptr) << "between the columns' touch areas";
  EXPECT_EQ(s->get_event_by_time(1.0, 50), nullptr) << "the span holds the time strictly";
  EXPECT_EQ(s->get_event_by_time(2.0, 50), nullptr);
  EXPECT_EQ(s->get_event_by_time(3.0, 150), nullptr) << "zero length is never picked";
  (void)zero;
  // A tap in a gap adds to the column under it.
  tap(95, 1.5);
  // The event a spans 1.5, but 95 is 45 px from the centre, so nothing is picked and the tap adds.
  EXPECT_EQ(ch(Channel::x).list.size(), 2u);
  EXPECT_EQ(state->adding_event->type, Channel::x);
  tap(105, 1.0);
  EXPECT_EQ(s->get_type_by_pos(100), Channel::y) << "a border belongs to the right column";
}

TEST_F(EventShowerTest, DragMovesTheSelectionByGridStepsAndRepairsOnRelease) {
  EventPtr a = put(Channel::x, 1, 2, 0, 1);
  EventPtr b = put(Channel::rotate, 1, 1.5, 0, 1);
  EventPtr wall = put(Channel::x, 3, 4, 0, 1);
  state->select_events({a, b});
  hold_drag(50, 1.2, {{50, 1.6}, {50, 2.6}});  // a's start follows the finger's grid line
  EXPECT_DOUBLE_EQ(b->start_time.beats(), 2.5);
  EXPECT_DOUBLE_EQ(b->end_time.beats(), 3.0);
  EXPECT_DOUBLE_EQ(a->start_time.beats(), 2.5);
  EXPECT_DOUBLE_EQ(a->end_time.beats(), 3.0) << "repaired against the next event on release";
  EXPECT_DOUBLE_EQ(wall->start_time.beats(), 3.0);
  EXPECT_EQ(ch(Channel::x).list[0], a);
}

TEST_F(EventShowerTest, BoxTakesSpeedEventsNotTheirPoints) {
  state->change_edit_mode(editor::EditMode::select);
  EventPtr sp = put(Channel::undivided_speed, 1, 2, 5, 20);
  // Without points the test could not tell events from points.
  ASSERT_GT(sp->speed_points, 0u);
  hold_drag(405, 0.5, {{480, 3.0}});  // from outside the touch area: nothing grabbed
  std::vector<EventPtr> want;
  for (const auto& e : ch(Channel::undivided_speed).list) want.push_back(e);
  EXPECT_EQ(state->editing_event(), want);
  for (const auto& e : state->editing_event()) EXPECT_EQ(e->type, Channel::undivided_speed);
}

TEST_F(EventShowerTest, TextAndColourEventsChangeTheLine) {
  ASSERT_TRUE(state->change_edit_event_layer(4));
  EXPECT_EQ(s->type_list(), (std::vector<Channel>{Channel::scale_x, Channel::scale_y,
                                                  Channel::color, Channel::text}));
  L(0).default_color = core::Color::from_hex("#faeab6");
  tap(450, 1.0);  // fourth of four 125 px columns: text
  EXPECT_EQ(state->adding_event->type, Channel::text);
  EXPECT_TRUE(L(0).text_visible);
  EXPECT_TRUE(L(0).hit_line);
  EXPECT_EQ(L(0).default_color, core::Color{});
  tap(450, 2.0);
  // Set again because the text event has already reset it; otherwise the second check would pass
  // by itself.
  L(0).default_color = core::Color::from_hex("#faeab6");
  tap(300, 3.0);
  // 300 / 125 is 2.4, so the tap lands in the third column, colour.
  EXPECT_EQ(state->adding_event->type, Channel::color);
  EXPECT_EQ(L(0).default_color, core::Color{});
}

}  // namespace
