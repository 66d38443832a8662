#include "editor/model/path_recorder.h"

#include <gtest/gtest.h>

#include <cmath>

using core::BeatTime;
using editor::BezierPath;
using editor::MousePath;
using editor::Vec2;

namespace {

// Draws a polyline: each point at its time.
void draw(MousePath& m, const std::vector<std::pair<Vec2, double>>& pts) {
  m.press(pts.front().first, pts.front().second);
  for (std::size_t i = 1; i < pts.size(); ++i) m.move(pts[i].first, pts[i].second);
  m.release(pts.back().second);
}

}  // namespace

TEST(BezierPath, PassesThroughItsPointsByArcLength) {
  BezierPath straight;
  for (Vec2 p : {Vec2{0, 0}, Vec2{30, 40}, Vec2{30, 100}}) straight.add_point(p);
  EXPECT_NEAR(straight.baked_length(), 110, 1e-9);
  EXPECT_NEAR(straight.point_offset(1), 50, 1e-9);
  Vec2 q = straight.sample_baked(25);
  EXPECT_NEAR(q.x, 15, 1e-9);
  EXPECT_NEAR(q.y, 20, 1e-9);
  EXPECT_EQ(straight.sample_baked(-5), (Vec2{0, 0}));
  EXPECT_EQ(straight.sample_baked(1e9), (Vec2{30, 100}));

  // A curved segment is longer than its chord, shorter than its control polygon, and the knots
  // stay exactly on the path.
  BezierPath curve;
  curve.add_point({0, 0}, {}, {0, 50});
  curve.add_point({100, 0}, {0, 50}, {});
  double len = curve.baked_length();
  EXPECT_GT(len, 100);
  EXPECT_LT(len, 200);
  EXPECT_EQ(curve.sample_baked(len), (Vec2{100, 0}));
  Vec2 mid = curve.sample_baked(len / 2);
  EXPECT_NEAR(mid.x, 50, 0.5);
  EXPECT_NEAR(mid.y, 37.5, 0.5);  // the cubic's midpoint
}

TEST(MousePath, StatesAndSampling) {
  MousePath m;
  m.press({10, 10}, 5.0);
  m.release(5.0);  // a tap without a move
  EXPECT_EQ(m.current_state, MousePath::State::IDLE);
  EXPECT_EQ(m.get_position_at(0.5), (Vec2{0, 0}));

  m.press({0, 0}, 5.0);
  EXPECT_EQ(m.current_state, MousePath::State::RECORDING);
  m.move({1, 1}, 5.01);    // close and soon: dropped
  m.move({3, 0}, 5.02);    // more than 2 units: taken
  m.move({3.5, 0}, 5.10);  // close but 0.08 s later: taken
  m.move({3.6, 0}, 5.12);  // dropped
  ASSERT_EQ(m.raw_points.size(), 3u);
  EXPECT_EQ(m.raw_times.front(), 0.0);
  EXPECT_NEAR(m.raw_times[2], 0.10, 1e-9);
  m.leave(5.2);  // leaving the area finishes too
  EXPECT_EQ(m.current_state, MousePath::State::FINISHED);
  EXPECT_NEAR(m.total_duration, 0.10, 1e-9);
  ASSERT_EQ(m.smooth_points.size(), 101u);
  ASSERT_EQ(m.smooth_times.size(), 101u);
  EXPECT_DOUBLE_EQ(m.smooth_times[37], 0.37);
  EXPECT_EQ(m.smooth_points.front(), (Vec2{0, 0}));
  EXPECT_NEAR(m.smooth_points.back().x, 3.5, 1e-9);

  // A new press throws the finished path away.
  m.press({50, 50}, 9.0);
  EXPECT_EQ(m.current_state, MousePath::State::RECORDING);
  EXPECT_TRUE(m.smooth_points.empty());
  EXPECT_EQ(m.raw_points.size(), 1u);
}

TEST(MousePath, SmoothedPathKeepsTheDrawingsTiming) {
  // 2 s along a straight line; the first half of the distance takes 1.5 s.
  MousePath m;
  std::vector<std::pair<Vec2, double>> pts;
  for (int i = 0; i <= 20; ++i) pts.push_back({{i * 2.5, 0}, i * 0.075});
  for (int i = 1; i <= 10; ++i) pts.push_back({{50 + i * 5.0, 0}, 1.5 + i * 0.05});
  draw(m, pts);
  ASSERT_EQ(m.current_state, MousePath::State::FINISHED);
  Vec2 half = m.get_position_at(0.5);
  EXPECT_LT(half.x, 50);
  EXPECT_NEAR(half.x, 1.0 / 1.5 * 50, 0.5);
  EXPECT_NEAR(m.get_position_at(0.75).x, 50, 0.5);
  EXPECT_NEAR(m.get_position_at(1.0).x, 100, 1e-6);
  // Between samples the position is interpolated; outside 0..1 it is clamped.
  Vec2 a = m.smooth_points[40], b = m.smooth_points[41];
  EXPECT_NEAR(m.get_position_at(0.405).x, (a.x + b.x) / 2, 1e-9);
  EXPECT_EQ(m.get_position_at(-3), m.smooth_points.front());
  EXPECT_EQ(m.get_position_at(7), m.smooth_points.back());
}

TEST(MousePath, DrawingListsWhatEachStateShows) {
  MousePath m;
  m.press({0, 0}, 0);
  m.move({0.3, 0}, 0.5);
  auto d = m.drawing(0.3);
  ASSERT_TRUE(d.raw);
  EXPECT_EQ(d.raw->size(), 2u);
  EXPECT_FALSE(d.smooth);
  EXPECT_EQ(d.runner, (Vec2{0, 0}));  // no finished path yet
  // Slow start, fast end: the speed widths run from the floor to the ceiling.
  m.move({0.6, 0}, 1.0);
  m.move({400, 0}, 1.05);
  m.release(1.1);
  d = m.drawing(2.25);
  EXPECT_FALSE(d.raw);
  ASSERT_TRUE(d.smooth && d.speed && d.markers);
  EXPECT_EQ(d.speed->size(), 100u);
  EXPECT_EQ(d.speed->front().width, 2.0f);
  EXPECT_EQ(d.speed->back().width, 8.0f);
  ASSERT_EQ(d.markers->size(), 11u);
  EXPECT_EQ((*d.markers)[0].label, "t=0.0");
  EXPECT_EQ((*d.markers)[0].color, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ((*d.markers)[5].color, (std::array<float, 3>{1, 0.5f, 0}));
  EXPECT_EQ((*d.markers)[10].color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ((*d.markers)[10].label, "t=1.0");
  Vec2 end = m.smooth_points.back();
  EXPECT_EQ((*d.markers)[10].label_at, (Vec2{end.x - 15, end.y - 20}));
  EXPECT_EQ(d.runner, m.get_position_at(0.25));
}

TEST(MousePath, PairsSpreadEvenlyOverTheSpan) {
  MousePath m;
  EXPECT_EQ(m.change_event_num(0), "事件数量: 1");
  EXPECT_EQ(m.change_event_num(200), "事件数量: 200");
  draw(m, {{{0, 0}, 0}, {{100, 0}, 1}, {{100, 100}, 2}});
  auto pairs = m.pairs();
  ASSERT_EQ(pairs.size(), 200u);
  EXPECT_EQ(pairs.front().start, (BeatTime{1, 0, 1}));
  EXPECT_EQ(pairs.front().end, (BeatTime{1, 1, 40}));
  EXPECT_EQ(pairs[39].end, (BeatTime{2, 0, 1}));
  EXPECT_EQ(pairs.back().start, (BeatTime{5, 39, 40}));
  EXPECT_EQ(pairs.back().end, (BeatTime{6, 0, 1}));
  // Pair i holds t = i / 200: the end of the path (t = 1) is never used.
  EXPECT_EQ(pairs.front().point, m.get_position_at(0));
  EXPECT_EQ(pairs.back().point, m.get_position_at(199.0 / 200));
  EXPECT_NE(pairs.back().point, m.get_position_at(1));
}
