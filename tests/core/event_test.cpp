/*
 * Checks how a channel turns a time into a value: a manager finds the event governing that moment,
 * eases its progress between start and end, and holds the end value through a gap. Managers keep
 * their place between updates, so the order of the times asked for, and the edits made in between,
 * are part of what is tested. Numbers, text and colours each have their own manager type. The last
 * tests add speed points filed through EventLayer and a tempo change made through Game.bpm_list.
 */
#include "core/event.h"

#include "core/event_layer.h"
#include "model_fixture.h"

using namespace core;
using fixture::ModelTest;

namespace {

// Writes the seconds directly and leaves the beat times alone, so no tempo is involved. Tests that
// depend on tempo use set_start_time and set_end_time instead. The default ease, 1, is linear.
EventPtr make(Channel ch, double s, double e, double a, double b, int ease = 1) {
  auto ev = std::make_shared<Event>();
  ev->type = ch;
  ev->start_time_second = s;
  ev->end_time_second = e;
  ev->start_value = a;
  ev->end_value = b;
  ev->easing_type = ease;
  return ev;
}

// Takes the manager by reference because update moves its state on; successive calls act like
// successive frames.
double value_at(EventManager& c, double t) {
  c.update(t);
  return c.value;
}

}  // namespace

TEST_F(ModelTest, NumberChannelPicksTheGoverningEvent) {
  EventManager c(Channel::alpha);
  EXPECT_EQ(value_at(c, 3), 0.0);  // no events: the default
  c.add(make(Channel::alpha, 1, 2, 0.5, 1.0));
  c.add(make(Channel::alpha, 4, 6, 0.2, 0.6));
  // One manager serves the rows in order, so 9.0, 0.0, 5.5 also tries jumps back and forward. At
  // 5.5 the second event is three quarters through: 0.2 + 0.4 * 0.75 = 0.5.
  struct Case {
    double t, want;
  } cases[] = {
      {0.5, 0.0},   // before the first event: the default, not its start value
      {1.5, 0.75},  // inside: eased
      {3.0, 1.0},   // gap: the earlier event's end value
      {5.0, 0.4},  {9.0, 0.6}, {0.0, 0.0},  // a jump far back in one frame
      {5.5, 0.5},
  };
  for (auto& k : cases) EXPECT_NEAR(value_at(c, k.t), k.want, 1e-12) << k.t;

  // Of two events with the same start, the later one added governs.
  EventManager d(Channel::x);
  d.add(make(Channel::x, 1, 2, 5, 5));
  d.add(make(Channel::x, 1, 2, 7, 7));
  EXPECT_EQ(value_at(d, 1.5), 7.0);
  // The later event governs by standing behind the earlier one, which stays at the front.
  EXPECT_EQ(d.list.front()->start_value, 5.0);
}

TEST_F(ModelTest, LongListsSeekBothWays) {
  EventManager c(Channel::x);
  // Event i runs from i to i + 1 in both time and value, so the right answer is the time itself,
  // or the default 0 before the first event.
  for (int i = 0; i < 5000; ++i) c.add(make(Channel::x, i, i + 1, i, i + 1));
  for (double t : {4321.5, 10.25, 4999.0, 0.5, 2500.75, -3.0})
    EXPECT_NEAR(value_at(c, t), t < 0 ? 0.0 : t, 1e-9) << t;
}

TEST_F(ModelTest, ZeroLengthAndBadValuesBecomeZeroOrEnd) {
  EventManager c(Channel::y);
  // At 2 s the result is neither the start value 3 nor the end value 8; just after, the end value
  // holds.
  c.add(make(Channel::y, 2, 2, 3, 8));
  EXPECT_EQ(value_at(c, 2), 0.0);  // 0/0 progress
  EXPECT_EQ(value_at(c, 2.5), 8.0);

  EventManager f(Channel::y);
  auto e = make(Channel::y, 0, 1, 0, 1);
  e->easing_mode = 2;
  // Divides by zero at x = 0.5, where the value must fall back to the linear 0.5.
  e->set_custom_function("1/(x-0.5)");
  f.add(e);
  EXPECT_EQ(value_at(f, 0.5), 0.5);  // non-finite formula result: plain progress
}

TEST_F(ModelTest, OvershootingEasesLeaveTheRange) {
  EventManager c(Channel::alpha);
  // This ease rises past its target before settling, and the channel must not clamp it to 1. The
  // peak is sampled at 101 times, hence the tolerance.
  c.add(make(Channel::alpha, 0, 1, 0, 1, ease_number("easeOutBack")));
  double peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, value_at(c, i / 100.0));
  EXPECT_NEAR(peak, 1.1, 0.01);
  EXPECT_EQ(value_at(c, 2), 1.0);
}

TEST_F(ModelTest, TextChannelTypesAndShrinks) {
  auto text_ev = [](std::string a, std::string b) {
    auto e = make(Channel::text, 0, 1, 0, 0);
    e->ext().start_text = std::move(a);
    e->ext().end_text = std::move(b);
    return e;
  };
  // When one text begins with the other, characters are added or dropped: half of five is 2.5,
  // which shows "He". Otherwise the text switches whole, just after the halfway point.
  struct Case {
    const char *from, *to;
    double t;
    const char* want;
  } cases[] = {
      {"", "Hello", 0.5, "He"},          {"", "Hello", 1.0, "Hello"},
      {"Hello", "He", 0.5, "Hel"},       {"Hello", "World", 0.5, "Hello"},
      {"Hello", "World", 0.51, "World"}, {"", "你好世界", 0.5, "你好"},  // characters, not bytes
      {"same", "same", 0.3, "same"},
  };
  for (auto& k : cases) {
    EventManagerText c;
    c.add(text_ev(k.from, k.to));
    c.update(k.t);
    EXPECT_EQ(c.text_value, k.want) << k.from << " -> " << k.to << " @" << k.t;
  }
}

TEST_F(ModelTest, ColourChannelMixesComponents) {
  EventManagerColor c;
  auto e = make(Channel::color, 0, 1, 0, 0);
  e->ext().start_color = Color::from_rgb8(255, 0, 0);
  e->ext().end_color = Color::from_rgb8(0, 0, 255);
  e->easing_mode = 2;  // colour ignores the mode and uses the ease number
  // Were this formula used, the colour would stay pure red; the even mix below shows the linear
  // ease at work.
  e->set_custom_function("0");
  c.add(e);
  c.update(0.5);
  EXPECT_DOUBLE_EQ(c.color_value.r, 0.5);
  EXPECT_DOUBLE_EQ(c.color_value.g, 0.0);
  EXPECT_DOUBLE_EQ(c.color_value.b, 0.5);
  EXPECT_DOUBLE_EQ(c.color_value.a, 1.0);
  auto rec = c.to_array_nvo()[0];
  // Components are held as 0 to 1 but saved as 0 to 255, without alpha.
  EXPECT_EQ(rec["start_value"], (nlohmann::json{255, 0, 0}));
  EXPECT_EQ(rec["end_value"], (nlohmann::json{0, 0, 255}));
}

TEST_F(ModelTest, DuplicateCopiesFieldsAndFormula) {
  auto e = std::make_shared<Event>();
  e->set_start_time({1, 1, 2});
  e->set_end_time({2, 0, 1});
  e->start_value = 3;
  e->end_value = 4;
  e->easing_mode = 2;
  e->set_custom_function("x^3");
  e->link_group = 7;
  e->type = Channel::rotate;
  auto c = event_duplicate(*e);
  EXPECT_EQ(c->start_time, e->start_time);
  // Beat 1 + 1/2 at 60 bpm is 1.5 s.
  EXPECT_DOUBLE_EQ(c->start_time_second, 1.5);
  EXPECT_DOUBLE_EQ(c->end_time_second, 2.0);
  EXPECT_EQ(c->custom_function(), "x^3");
  EXPECT_DOUBLE_EQ(c->eased(0.5), 0.125);
  EXPECT_EQ(c->link_group, 7);
  EXPECT_EQ(c->type, Channel::rotate);
  // If the two shared one formula, the copy would now give 0.5.
  e->set_custom_function("x");  // the copy keeps its own parsed formula
  EXPECT_DOUBLE_EQ(c->eased(0.5), 0.125);
}

TEST_F(ModelTest, InPlaceEditsReachTheNextFrame) {
  // Playback keeps the current event's numbers; an edit between frames must still show.
  EventManager c(Channel::x);
  auto a = make(Channel::x, 0, 1, 0, 10);
  auto b = make(Channel::x, 5, 6, 0, 0);
  c.add(a);
  c.add(b);
  EXPECT_EQ(value_at(c, 2), 10.0);
  a->end_value = 20;  // settled at its end value, edited in place
  EXPECT_EQ(value_at(c, 2.5), 20.0);
  // Now 2 s is halfway through 0 to 4, and squaring 0.5 gives 0.25 of the end value 20.
  a->easing_type = ease_number("easeInQuad");
  a->end_time_second = 4;
  EXPECT_DOUBLE_EQ(value_at(c, 2), 20 * 0.25);
  a->easing_mode = 2;
  // A constant 1 means full progress at once, so the end value shows at 2.1 s.
  a->set_custom_function("1");
  EXPECT_DOUBLE_EQ(value_at(c, 2.1), 20.0);
  // A new event inside the window takes over at once.
  auto mid = make(Channel::x, 3, 4, 7, 7);
  c.add(mid);
  EXPECT_EQ(value_at(c, 3.5), 7.0);
  // After the removal and reload_current, the first event governs again; its formula gives 20 at
  // 3.5 s.
  c.remove(mid.get());
  c.reload_current();
  EXPECT_DOUBLE_EQ(value_at(c, 3.5), 20.0);
}

TEST_F(ModelTest, FloorDistanceFollowsRecomputedPoints) {
  EventLayer layer(0, 0);
  auto s = std::make_shared<Event>();
  s->set_start_time({0, 0, 1});
  s->set_end_time({1, 0, 1});
  s->start_value = s->end_value = 10;
  layer.add_event(s, Channel::undivided_speed);
  auto s2 = std::make_shared<Event>();
  s2->set_start_time({2, 0, 1});
  s2->set_end_time({3, 0, 1});
  s2->start_value = s2->end_value = 20;
  layer.add_event(s2, Channel::undivided_speed);
  layer.add_floor_pos_to_speed();
  layer.update(3);
  const EventManager& sp = *layer.channel(Channel::speed);
  // Distance at 3 s is the current point's floor plus its speed over the time since it started:
  // 2900 + 20 * 1 * 145 = 5800. The first speed counts for two seconds, as it holds past its
  // event's end at 1 s.
  EXPECT_DOUBLE_EQ(sp.point_floor() + sp.point_value() * (3 - sp.point_start()) * 145,
                   10 * 2 * 145 + 20 * 145);
  s->start_value = s->end_value = 5;
  // The order matters: the reload replaces the points, the floor positions are then summed again,
  // and only after that does update read them. The first stretch drops to 5 * 2 * 145 = 1450.
  layer.reload_event(s);
  layer.add_floor_pos_to_speed();
  layer.update(3);
  EXPECT_DOUBLE_EQ(sp.point_floor() + sp.point_value() * (3 - sp.point_start()) * 145,
                   5 * 2 * 145 + 20 * 145);
}

TEST_F(ModelTest, TempoChangeRecomputesSecondsAndTheSearchFollows) {
  EventManager c(Channel::x);
  std::vector<EventPtr> evs;
  for (int i = 0; i < 4; ++i) {
    auto e = std::make_shared<Event>();
    // Event i starts at beat 2i, which is 2i seconds at 60 bpm and i seconds at 120.
    e->set_start_time({i * 2, 0, 1});
    e->set_end_time({i * 2 + 1, 0, 1});
    e->start_value = e->end_value = i;
    c.add(e);
    evs.push_back(e);
  }
  EXPECT_EQ(value_at(c, 4.5), 2.0);  // 60 bpm: event 2 starts at 4 s
  Game.bpm_list = {{{0, 0, 1}, 120.0}};
  // The manager is not told of the change, so its search has to work from the events' new seconds.
  // The tempo must be set first, as the seconds are derived from it.
  for (auto& e : evs) e->reload_seconds();  // what the editor does after a tempo change
  EXPECT_EQ(value_at(c, 2.5), 2.0);         // now at 2 s
  EXPECT_EQ(value_at(c, 3.2), 3.0);
}
