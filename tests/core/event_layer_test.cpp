/*
 * Checks how a layer files events into channels, above all how speed events are cut into points
 * that carry a start second, a value and a floor position. Ramps are added under
 * Channel::undivided_speed and their points read back from Channel::speed. Floor positions are
 * read after add_floor_pos_to_speed has run over the filed points. Later tests cover the repair of
 * event times against neighbours, neighbour lookup, and reading and writing event records. The
 * fixture sets 60 bpm, so beats equal seconds except where a test replaces Game.bpm_list.
 */
#include "core/event_layer.h"

#include "core/chart_file.h"
#include "core/judge_line.h"
#include "model_fixture.h"

using namespace core;
using fixture::ModelTest;
using nlohmann::json;

namespace {
// Leaves the type alone, because the channel is passed to add_event. Game.bpm_list must already
// hold the wanted tempo when the event is made and filed.
EventPtr speed_ev(BeatTime s, BeatTime e, double a, double b) {
  auto ev = std::make_shared<Event>();
  ev->set_start_time(s);
  ev->set_end_time(e);
  ev->start_value = a;
  ev->end_value = b;
  return ev;
}
}  // namespace

TEST_F(ModelTest, SpeedRampsBecomePoints) {
  EventLayer layer(0, 0);
  auto ramp = speed_ev({0, 0, 1}, {1, 0, 1}, 10, 20);
  layer.add_event(ramp, Channel::undivided_speed);
  const auto& pts = layer.channel(Channel::speed)->points;
  // One second is cut into 50 steps of 0.02 s, each raising the speed by (20 - 10) / 50 = 0.2, and
  // the end point makes 51. Point 49 is therefore 19.8 at 0.98 s.
  ASSERT_EQ(pts.size(), 51u);
  EXPECT_EQ(ramp->speed_points, 51u);
  EXPECT_EQ(layer.speed_points_of(*ramp).size(), 51u);
  EXPECT_NEAR(pts[1].start_time_second, 0.02, 1e-12);
  EXPECT_NEAR(pts[1].start_value, 10.2, 1e-9);
  EXPECT_NEAR(pts[49].start_value, 19.8, 1e-9);
  EXPECT_NEAR(pts[49].start_time_second, 0.98, 1e-9);
  // The last point must hit the end value and time exactly, with no rounding left over from the
  // steps, hence no tolerance.
  EXPECT_EQ(pts[50].start_value, 20.0);
  EXPECT_EQ(pts[50].start_time_second, 1.0);

  // Equal start and end values need no steps: one point at the event's start is enough, since a
  // point's speed holds until the next point.
  EventLayer flat(0, 0);
  flat.add_event(speed_ev({2, 0, 1}, {5, 0, 1}, 7, 7), Channel::undivided_speed);
  ASSERT_EQ(flat.channel(Channel::speed)->points.size(), 1u);
  EXPECT_EQ(flat.channel(Channel::speed)->points[0].start_time_second, 2.0);

  // Removing the authored event takes its points out; reloading re-splits it.
  layer.remove_event(ramp);
  EXPECT_TRUE(layer.channel(Channel::speed)->points.empty());
  EXPECT_EQ(ramp->speed_points, 0u);
  layer.add_event(ramp, Channel::undivided_speed);
  // An end value of 10 makes the ramp flat, so the second split must yield one point where the
  // first gave 51.
  ramp->end_value = 10;
  layer.reload_event(ramp);
  EXPECT_EQ(layer.channel(Channel::speed)->points.size(), 1u);
  // A point is no event: it cannot be filed or removed on its own.
  auto point = speed_ev({0, 0, 1}, {0, 0, 1}, 3, 3);
  // A null first member of the result tells the caller that nothing was filed.
  EXPECT_EQ(layer.add_event(point, Channel::speed).first, nullptr);
  layer.remove_event(point);
  EXPECT_EQ(layer.channel(Channel::speed)->points.size(), 1u);
}

TEST_F(ModelTest, OverlappingRampsInterleaveTheirPoints) {
  // Filed one by one, a point goes after every point that starts with it; splitting again
  // keeps the other ramp's points where they are.
  EventLayer layer(0, 0);
  auto first = speed_ev({0, 0, 1}, {1, 0, 1}, 10, 20);
  // Lasts half a beat, 0.5 s, inside the first ramp, so both have a point at 0 s and their points
  // mix up to 0.5 s.
  auto second = speed_ev({0, 0, 1}, {0, 1, 2}, 30, 31);
  layer.add_event(first, Channel::undivided_speed);
  layer.add_event(second, Channel::undivided_speed);
  // Refers to the channel's own vector, so later reloads and removals show through it without
  // fetching it again.
  const auto& pts = layer.channel(Channel::speed)->points;
  ASSERT_EQ(pts.size(), first->speed_points + second->speed_points);
  for (std::size_t i = 1; i < pts.size(); ++i)
    ASSERT_LE(pts[i - 1].start_time_second, pts[i].start_time_second) << i;
  // Gives the source events of the points at exactly t, in stored order. Exact comparison is
  // enough because both ramps start at 0.
  auto at = [&](double t) {
    std::vector<const Event*> from;
    for (const auto& p : pts)
      if (p.start_time_second == t) from.push_back(p.from);
    return from;
  };
  EXPECT_EQ(at(0.0), (std::vector<const Event*>{first.get(), second.get()}));
  // A reload files the event's points anew, behind others with the same start. The second ramp was
  // already behind, so nothing moves; reloading the first then puts it behind the second and the
  // order flips.
  second->start_value = 40;
  layer.reload_event(second);
  EXPECT_EQ(at(0.0), (std::vector<const Event*>{first.get(), second.get()}));
  first->start_value = 11;
  layer.reload_event(first);
  EXPECT_EQ(at(0.0), (std::vector<const Event*>{second.get(), first.get()}));
  layer.remove_events({second});
  EXPECT_EQ(pts.size(), first->speed_points);
  EXPECT_EQ(second->speed_points, 0u);
}

// Events of no length serve as bare points: speed 10 at 0 s and 20 at 2 s. Floor position adds up
// speed * seconds * 145, so the second point lies at 10 * 2 * 145 = 2900.
TEST_F(ModelTest, FloorPositionsIntegrateSpeed) {
  EventLayer layer(0, 0);
  layer.add_event(speed_ev({0, 0, 1}, {0, 0, 1}, 10, 10), Channel::undivided_speed);
  layer.add_event(speed_ev({2, 0, 1}, {2, 0, 1}, 20, 20), Channel::undivided_speed);
  layer.add_floor_pos_to_speed();
  const auto& pts = layer.channel(Channel::speed)->points;
  EXPECT_EQ(pts[0].floor_position, 0.0);
  EXPECT_DOUBLE_EQ(pts[1].floor_position, 2900.0);
}

// A million beats is a million seconds here, and 0.02 s steps would give 50 million points. The
// cap limits that, yet the last point must still carry the exact end value.
TEST_F(ModelTest, HugeRampsAreCapped) {
  EventLayer layer(0, 0);
  auto ramp = speed_ev({0, 0, 1}, {1000000, 0, 1}, 1, 2);
  layer.add_event(ramp, Channel::undivided_speed);
  EXPECT_LE(layer.channel(Channel::speed)->points.size(), EventLayer::max_speed_points + 2);
  EXPECT_EQ(layer.channel(Channel::speed)->points.back().start_value, 2.0);
}

TEST_F(ModelTest, RampsThatCannotBeCutGiveTheirEndPointAlone) {
  // In the far-out row one beat lasts 600,000 s, so times lie near 6e14 s, where neighbouring
  // doubles are 0.125 s apart and adding 0.02 s changes nothing. In the last row 60 / 5e-324
  // overflows to infinity.
  struct Case {
    const char* what;
    double bpm;
    BeatTime start, end;
  } cases[] = {
      {"no length", 60, {1, 0, 1}, {1, 0, 1}},
      {"backwards", 60, {2, 0, 1}, {1, 0, 1}},
      {"steps lost in rounding far out", 0.0001, {1000000000, 0, 1}, {1000000000, 1, 1000}},
      {"seconds overflow", 5e-324, {0, 0, 1}, {1, 0, 1}},
  };
  for (const auto& c : cases) {
    Game.bpm_list = {{{0, 0, 1}, c.bpm}};
    EventLayer layer(0, 0);
    layer.add_event(speed_ev(c.start, c.end, 10, 20), Channel::undivided_speed);
    layer.add_floor_pos_to_speed();
    const auto& pts = layer.channel(Channel::speed)->points;
    ASSERT_EQ(pts.size(), 1u) << c.what;
    EXPECT_EQ(pts[0].start_value, 20.0) << c.what;
    EXPECT_EQ(pts[0].start_time_second, Tools::array_beat_to_second(c.end)) << c.what;
    // NaN is ruled out only for finite times; an infinite one gives no meaningful distance to
    // check.
    if (std::isfinite(pts[0].start_time_second))
      EXPECT_FALSE(std::isnan(pts[0].floor_position)) << c.what;
  }
}

TEST_F(ModelTest, MakeEventOkRepairsTimes) {
  auto layer_with = [](std::vector<std::array<int, 2>> spans) {
    auto l = std::make_unique<EventLayer>(0, 0);
    std::vector<EventPtr> evs;
    for (auto [a, b] : spans) {
      auto e = std::make_shared<Event>();
      e->set_start_time({a, 0, 1});
      e->set_end_time({b, 0, 1});
      l->add_event(e, Channel::x);
      evs.push_back(e);
    }
    return std::make_pair(std::move(l), evs);
  };
  // The third row's 3-9 is cut to 3-8 by the successor's start. In the last, the start moves from
  // 0 to 5 while the end stays at 1, so the span runs backwards but the event remains filed.
  struct Case {
    int pred_end;   // neighbours: [-1, pred_end] and [8, 10]
    int s, e;       // the edited event
    double ws, we;  // its repaired span
  } cases[] = {
      {2, 6, 3, 3, 6},  // reversed: swapped
      {2, 1, 5, 2, 5},  // overlaps its predecessor
      {2, 3, 9, 3, 8},  // overlaps its successor
      {5, 0, 1, 5, 1},  // wholly inside the predecessor: starts at its end, kept
  };
  for (auto& c : cases) {
    auto [layer, evs] = layer_with({{-1, c.pred_end}, {8, 10}});
    auto e = std::make_shared<Event>();
    e->set_start_time({c.s, 0, 1});
    e->set_end_time({c.e, 0, 1});
    layer->add_event(e, Channel::x);
    layer->make_event_ok(e);
    EXPECT_EQ(e->start_time_second, c.ws) << c.s << "-" << c.e;
    EXPECT_EQ(e->end_time_second, c.we) << c.s << "-" << c.e;
    EXPECT_EQ(layer->channel(Channel::x)->list.size(), 3u);
  }

  // These neighbours touch at beat 2. The event at 1-1 has no length from the outset, so it is
  // taken out and a message is logged.
  auto [layer, evs] = layer_with({{0, 2}, {2, 4}});
  auto zero = std::make_shared<Event>();
  zero->set_start_time({1, 0, 1});
  zero->set_end_time({1, 0, 1});
  layer->add_event(zero, Channel::x);
  layer->make_event_ok(zero);
  EXPECT_EQ(layer->channel(Channel::x)->list.size(), 2u);
  ASSERT_FALSE(DebugLayer.all.empty());
  EXPECT_EQ(DebugLayer.all.front().text, "一个事件因时间错误被删除");

  // Squeezed to nothing between its neighbours: the other message.
  auto squeezed = std::make_shared<Event>();
  // The start moves from 1 to the predecessor's end, 2, and the end from 3 to the successor's
  // start, also 2, so no length is left. Its message is expected at the front, ahead of the
  // earlier one.
  squeezed->set_start_time({1, 0, 1});
  squeezed->set_end_time({3, 0, 1});
  layer->add_event(squeezed, Channel::x);
  layer->make_event_ok(squeezed);
  EXPECT_EQ(layer->channel(Channel::x)->list.size(), 2u);
  EXPECT_EQ(DebugLayer.all.front().text, "一个事件音时间错误被删除");
}

TEST_F(ModelTest, GetLastAndNext) {
  EventLayer layer(0, 0);
  std::vector<EventPtr> evs;
  for (int i = 0; i < 3; ++i) {
    auto e = std::make_shared<Event>();
    e->set_start_time({i, 0, 1});
    e->set_end_time({i + 1, 0, 1});
    layer.add_event(e, Channel::rotate);
    evs.push_back(e);
  }
  EXPECT_EQ(layer.get_last(evs[0].get()), nullptr);
  EXPECT_EQ(layer.get_last(evs[1].get()), evs[0]);
  EXPECT_EQ(layer.get_next(evs[1].get()), evs[2]);
  EXPECT_EQ(layer.get_next(evs[2].get()), nullptr);
  // Typed as rotate so that the lookup has a filled list to search, but not filed there, so it has
  // no neighbour.
  Event stranger;
  stranger.type = Channel::rotate;
  EXPECT_EQ(layer.get_next(&stranger), nullptr);
  EXPECT_EQ(evs[1]->from_layer, 0);
}

TEST_F(ModelTest, RecordsOfBothDialects) {
  // The older form: Bézier flag, points and the legacy ease number.
  json legacy = {{"start_time", {0, 0, 1}},
                 {"end_time", {1, 0, 1}},
                 {"start_value", 1},
                 {"end_value", 2},
                 {"easing_type", 2},
                 {"use_bezier", false},
                 {"bezier_points", {0.1, 0.2, 0.3, 0.4}},
                 {"link_group", 3}};
  std::string err;
  auto e = event_from_json(legacy, Channel::x, &err);
  ASSERT_TRUE(e) << err;
  // Ease numbers differ between the two forms: legacy 2 reads as 3, so the number cannot be copied
  // straight across.
  EXPECT_EQ(e->easing_mode, 0);
  EXPECT_EQ(e->easing_type, 3);
  EXPECT_EQ(e->link_group, 3);
  legacy["use_bezier"] = true;
  // With the Bézier flag set, the stored 30 does not survive: the mode becomes 1 and the ease
  // number 0.
  legacy["easing_type"] = 30;
  e = event_from_json(legacy, Channel::x);
  EXPECT_EQ(e->easing_mode, 1);
  EXPECT_EQ(e->easing_type, 0);
  // Writing uses the current form whatever was read: the four points move to easing_value and the
  // older keys are gone.
  auto rec = event_to_record(*e);
  EXPECT_EQ(rec["easing_mode"], 1);
  EXPECT_EQ(rec["easing_value"], (json{0.1, 0.2, 0.3, 0.4}));
  EXPECT_FALSE(rec.contains("easing_type"));
  EXPECT_FALSE(rec.contains("bezier_points"));

  // Beat parts given as floating-point whole numbers are accepted and written back as integers.
  // The missing link_group reads as 0.
  json current = {{"start_time", {1.0, 2.0, 4.0}},
                  {"end_time", {2, 0, 1}},
                  {"start_value", 0},
                  {"end_value", 1},
                  {"easing_mode", 2},
                  {"easing_value", "x*x"}};
  e = event_from_json(current, Channel::alpha, &err);
  ASSERT_TRUE(e) << err;
  EXPECT_EQ(e->custom_function(), "x*x");
  EXPECT_EQ(e->link_group, 0);
  rec = event_to_record(*e);
  EXPECT_EQ(rec["start_time"].dump(), "[1,2,4]");
  EXPECT_EQ(rec["easing_value"], "x*x");

  // Each row spoils one field of a valid record: a beat of two parts, a beat beyond the 32-bit
  // maximum of 2147483647, text in place of a number, and two curve numbers instead of four.
  struct Bad {
    const char* key;
    json value;
    const char* says;
  } bad[] = {
      {"start_time", {1, 2}, "start_time"},
      {"end_time", {3000000000.0, 0, 1}, "end_time"},
      {"start_value", "ten", "start_value"},
      {"easing_value", {1, 2}, "easing_value"},
  };
  for (auto& b : bad) {
    json r = current;
    r[b.key] = b.value;
    // Mode 2 takes a formula here; mode 1 makes easing_value the list of curve points that the row
    // means to test.
    if (std::string(b.key) == "easing_value") r["easing_mode"] = 1;
    // Cleared so that the previous row's message cannot satisfy the search below.
    err.clear();
    EXPECT_FALSE(event_from_json(r, Channel::x, &err)) << b.key;
    EXPECT_NE(err.find(b.says), std::string::npos) << err;
  }
}
