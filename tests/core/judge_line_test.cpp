#include "core/judge_line.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/chart_file.h"
#include "model_fixture.h"

using namespace core;
using fixture::chart;
using fixture::ev;
using fixture::line;
using fixture::ModelTest;
using nlohmann::json;

namespace {
struct Scene : ModelTest {
  PlayScene ps;
  void load(const json& c) {
    auto r = ps.load_chart(c);
    ASSERT_TRUE(r) << r.error;
  }
  void at(double t) {
    Game.current_time = t;
    ps.update_model(1.0 / 60);
  }
  JudgeLine& L(int i) { return *ps.lines_list[i]; }
};
}  // namespace

TEST_F(Scene, LineWithoutLayersGetsTheTemplateAndBlanks) {
  json l = line();
  l.erase("events");
  l["layers"] = json::array();
  json six = line();
  six["events"] = json::array();
  for (int i = 0; i < 6; ++i) six["events"].push_back({{"alpha", {ev(0, 1, 0.1, 0.1)}}});
  json trailing = line();
  trailing["events"].push_back(nullptr);
  trailing["events"].push_back(nullptr);
  load(chart({l, six, trailing}));

  ASSERT_EQ(L(0).event_layers.size(), 4u);
  at(0.5);
  EXPECT_NEAR(L(0).alpha, 0.5, 1e-12);  // opacity 0 -> 1 over the first beat
  EXPECT_NEAR(L(0).floor_position, 10 * 0.5 * 145, 1e-9);
  at(2);
  EXPECT_EQ(L(0).alpha, 1.0);
  EXPECT_EQ(L(0).x, 0.0);

  ASSERT_EQ(L(1).event_layers.size(), 6u);
  EXPECT_NEAR(L(1).alpha, 0.4, 1e-12);  // only the first four are read
  EXPECT_TRUE(L(1).event_layers[4]->channel(Channel::alpha)->list.empty());
  EXPECT_EQ(L(2).event_layers.size(), 4u);  // trailing nulls dropped, then padded
  auto saved = ps.to_chart_json();
  EXPECT_EQ(saved["lines_list"][1]["events"].size(), 4u);
}

TEST_F(Scene, LayersSumAndParentsPlaceChildren) {
  json parent = line({{"rotate", {ev(0, 1, 90, 90)}}, {"alpha", {ev(0, 1, 1, 1)}}});
  json child = line({{"position_x", {ev(0, 1, 100, 100)}}, {"alpha", {ev(0, 1, 1, 1)}}});
  child["parent"] = 0;
  child["events"].push_back({{"position_x", {ev(0, 1, 20, 20)}}, {"rotate", {ev(0, 1, 5, 5)}}});
  json orphan = line();
  orphan["parent"] = 7;
  load(chart({parent, child, orphan}));
  EXPECT_EQ(L(2).father, -1);
  EXPECT_EQ(L(1).father_node, &L(0));
  ps.view_size = 1920.0 / 1080.0 * 1.5;  // k = 1.5
  at(0.5);
  EXPECT_EQ(L(1).x, 120.0);
  EXPECT_EQ(L(1).angle, 5.0);  // its own angle, not the parent's added
  EXPECT_NEAR(L(1).position_x, 0.0, 1e-9);
  EXPECT_NEAR(L(1).position_y, 120 * 1.5, 1e-9);  // below the parent on screen
}

TEST_F(Scene, ParentCyclesEndAndAreReported) {
  json a = line({{"position_x", {ev(0, 1, 10, 10)}}});
  json b = a;
  a["parent"] = 1;
  b["parent"] = 0;
  json self = a;
  self["parent"] = 2;
  load(chart({a, b, self}));
  EXPECT_TRUE(L(0).in_cycle && L(1).in_cycle && L(2).in_cycle);
  EXPECT_EQ(L(0).father, 1);  // kept for saving
  for (int i = 0; i < 100; ++i) at(0.5);
  EXPECT_NEAR(L(0).position_x, 10 * ps.k(), 1e-9);  // no drift from frame to frame
  ASSERT_FALSE(DebugLayer.all.empty());
  EXPECT_EQ(DebugLayer.all.front().type, "warn");
}

TEST_F(Scene, AlphaHidesAndColoursFollowTheRules) {
  json negative = line({{"alpha", {ev(0, 1, -0.5, -0.5)}}});
  json zero = line();
  json own_image = line({{"alpha", {ev(0, 1, 1, 1)}}});
  own_image["texture"] = "mine.png";
  json coloured = line({{"alpha", {ev(0, 1, 1, 1)}}},
                       {{"extended_events", {{"color", {ev(1, 2, {255, 0, 0}, {255, 0, 0})}}}}});
  json texted =
      line({{"alpha", {ev(0, 1, 1, 1)}}}, {{"extended_events", {{"text", {ev(0, 1, "", "Hi")}}}}});
  json carrier = line({{"position_x", {ev(0, 1, 30, 30)}}, {"position_y", {ev(0, 1, 40, 40)}}});
  carrier["ui_link"] = "score";
  json unknown_ui = line();
  unknown_ui["ui_link"] = "nothing";
  ps.ui_objs["score"] = {500, 20};
  load(chart({negative, zero, own_image, coloured, texted, carrier, unknown_ui}));
  at(0.5);
  EXPECT_FALSE(L(0).visible);
  EXPECT_TRUE(L(1).visible);  // alpha 0 hides only the image
  EXPECT_EQ(L(1).image_color, (Color{Color::from_hex("#faeab6").r, Color::from_hex("#faeab6").g,
                                     Color::from_hex("#faeab6").b, 0.0}));
  EXPECT_EQ(L(2).image_color, (Color{1, 1, 1, 1}));
  EXPECT_EQ(L(3).image_color, (Color{1, 1, 1, 1}));  // white before the first colour event
  at(1.5);
  EXPECT_EQ(L(3).image_color, (Color{1, 0, 0, 1}));
  EXPECT_FALSE(L(4).image_visible);
  EXPECT_TRUE(L(4).text_visible);
  EXPECT_EQ(L(4).text, "Hi");
  EXPECT_EQ(L(4).text_color, L(4).image_color);
  EXPECT_FALSE(L(5).image_visible);
  EXPECT_NEAR(L(5).ui_x, 500 + 30 * ps.k(), 1e-9);
  EXPECT_NEAR(L(5).ui_y, 20 - 40, 1e-9);
  EXPECT_FALSE(L(6).has_attach_ui);
  EXPECT_EQ(L(6).to_record()["ui_link"], "nothing");  // kept for saving

  // Taking away the last colour and text events restores the gold tint and the image.
  auto col = L(3).extended->channel(Channel::color)->list[0];
  L(3).extended->remove_event(col);
  EXPECT_EQ(L(3).default_color, Color::from_hex("#faeab6"));
  auto txt = L(4).extended->channel(Channel::text)->list[0];
  L(4).extended->remove_event(txt);
  EXPECT_FALSE(L(4).hit_line);
  EXPECT_FALSE(L(4).text_visible);
}

TEST_F(Scene, ScalesTouchOnlyTheImage) {
  load(chart({line({}, {{"extended_events", {{"scale_x", {ev(0, 2, 1, 3)}}}}})}));
  at(1);
  EXPECT_DOUBLE_EQ(L(0).scale_x, 2.0);
  EXPECT_DOUBLE_EQ(L(0).scale_y, 1.0);
}

TEST_F(Scene, AStoppedSpeedKeepsItsDistanceAndAStillLayerAddsNothing) {
  json l = line({{"speed", {ev(0, 1, 2, 2), ev(1, 3, 0, 0)}}});
  l["events"].push_back({{"speed", {ev(0, 3, 0, 0)}}});
  load(chart({l}));
  at(0.5);
  EXPECT_DOUBLE_EQ(L(0).floor_position, 145.0);
  at(2);
  EXPECT_DOUBLE_EQ(L(0).floor_position, 290.0);  // speed 0 from 1 s on, after 1 s at 2
}

namespace {
// Everything a frame leaves on a line, compared bit for bit (a -0 or a NaN must match too).
std::string state_differs(const JudgeLine& a, const JudgeLine& b) {
  auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  const double av[] = {a.x,
                       a.y,
                       a.angle,
                       a.alpha,
                       a.floor_position,
                       a.position_x,
                       a.position_y,
                       a.cos_angle,
                       a.sin_angle,
                       a.scale_x,
                       a.scale_y,
                       a.image_color.r,
                       a.image_color.g,
                       a.image_color.b,
                       a.image_color.a};
  const double bv[] = {b.x,
                       b.y,
                       b.angle,
                       b.alpha,
                       b.floor_position,
                       b.position_x,
                       b.position_y,
                       b.cos_angle,
                       b.sin_angle,
                       b.scale_x,
                       b.scale_y,
                       b.image_color.r,
                       b.image_color.g,
                       b.image_color.b,
                       b.image_color.a};
  for (std::size_t i = 0; i < std::size(av); ++i)
    if (!same(av[i], bv[i]))
      return "field " + std::to_string(i) + ": " + std::to_string(av[i]) + " vs " +
             std::to_string(bv[i]);
  if (a.text != b.text)
    return "text '" + std::string(a.text) + "' vs '" + std::string(b.text) + "'";
  return "";
}
}  // namespace

// A line played on frame by frame (stepping through its events and speed points) shows at every
// moment exactly what a line that jumps straight there shows.
TEST_F(Scene, PlayingOnMatchesJumpingStraightThere) {
  json formula = ev(3, 4, 5, -5);
  formula["easing_mode"] = 2;
  formula["easing_value"] = "x*x-0.5";
  json busy = line(
      {{"position_x",
        {ev(0, 0.5, 0, 100, 5), ev(0.5, 0.5, 7, 9), ev(0.5, 1, 100, -3, 28), ev(1, 1.25, 1, 2, 0),
         ev(1.25, 1.5, 2, 2, 99), ev(2, 3, -1, 1, 19)}},
       {"position_y", {ev(0.25, 2, 0, 300, 24), formula, ev(4, 6, 0, -0.0, 27)}},
       {"rotate", {ev(0, 0, 30, 60), ev(0.1, 5, 0, 720, 3)}},
       {"alpha", {ev(0.5, 1.5, 0, 1, 9), ev(1.5, 1.5, 1, 0.5)}},
       {"speed", {ev(0, 1, 2, 12), ev(1, 3, 12, 12), ev(3, 4, 12, 1)}}},
      {{"extended_events",
        {{"scale_x", {ev(1, 2, 1, 3, 30)}},
         {"color", {ev(0.5, 1.5, {255, 0, 0}, {0, 0, 255}, 7), ev(2, 2, {0, 255, 0}, {9, 9, 9})}},
         {"text",
          {ev(0, 2, "", "第一段 text", 1), ev(2.5, 3.5, "abc", "xyz"),
           ev(4, 5, "long text", "lo", 6)}}}}});
  busy["events"].push_back(
      {{"position_x", {ev(0.75, 1.75, 10, 20, 12)}}, {"speed", {ev(0.5, 2, 1, 1)}}});
  json child = line({{"position_y", {ev(0, 6, -50, 50, 14)}}});
  child["parent"] = 0;
  const json c = chart({busy, child});
  load(c);

  std::vector<double> times;
  for (double t = -0.1; t < 6.2; t += 1.0 / 60) times.push_back(t);  // steady play
  for (double t : {2.0, 2.0, 1.0, 1.0 + 1 / 60.0, 0.5, 5.9, 0.25, 0.2501, 30.0, 3.5, 3.5 + 1e-9})
    times.push_back(t);  // still, back, long jumps, exact starts and ties
  for (double t : times) {
    at(t);
    PlayScene fresh;
    ASSERT_TRUE(fresh.load_chart(c));
    Game.current_time = t;
    fresh.update_model(1.0 / 60);
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(state_differs(L(i), *fresh.lines_list[i]), "") << "line " << i << " at " << t;
  }
}

// A big chart's lines updated on several threads, then placed in order, end up exactly where
// one line after another, each placed as soon as it is updated, puts them: parents before and
// after their children, through steady play and jumps back.
TEST_F(Scene, LinesSharedOutAmongThreadsEndWhereOneByOnePutsThem) {
  json lines = json::array();
  for (int i = 0; i < 80; ++i) {
    json l = line({{"position_x", {ev(0, 2 + i % 3, -i, i * 3.5, 1 + i % 31)}},
                   {"position_y", {ev(0.25, 1.5, i, -i, 1 + (i * 5) % 31)}},
                   {"rotate", {ev(0.5, 3, 0, 90 + i, 1 + (i * 7) % 31)}},
                   {"speed", {ev(0, 1, 1 + i % 5, 2), ev(1, 4, 3, 3)}}});
    if (i % 10 == 0) {  // eased by a formula, evaluated on whichever thread has the line
      json f = ev(2, 4, 0, 50);
      f["easing_mode"] = 2;
      f["easing_value"] = "x*x*(3-2*x)";
      l["events"][0]["position_y"].push_back(f);
    }
    // Roots, children of a later line, their children, and children of an earlier line.
    int parent = i % 4 == 0 ? -1 : i % 4 == 1 ? i + 3 : i % 4 == 2 ? i - 1 : i - 3;
    l["parent"] = parent < 80 ? parent : -1;
    lines.push_back(l);
  }
  const json c = chart(lines);
  load(c);
  ps.set_frame_helpers(3);
  PlayScene one;
  ASSERT_TRUE(one.load_chart(c));
  std::vector<double> times;
  for (double t = 0; t < 4.5; t += 1.0 / 60) times.push_back(t);
  for (double t : {1.0, 0.3, 3.9, 0.0}) times.push_back(t);
  for (double t : times) {
    at(t);
    for (auto& l : one.lines_list) l->update(t, one.k());
    for (int i = 0; i < 80; ++i)
      ASSERT_EQ(state_differs(L(i), *one.lines_list[i]), "") << "line " << i << " at " << t;
  }
}
