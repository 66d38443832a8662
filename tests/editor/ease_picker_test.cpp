#include "editor/model/ease_picker.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/event.h"
#include "core/messages.h"

using editor::EasePicker;
using editor::ViewPoint;

namespace {

std::string kind_of(const EasePicker& p) { return std::string(core::ease_kinds[p.kind()]); }
std::string dir_of(const EasePicker& p) {
  return std::string(core::ease_directions[p.direction()]);
}
int index_of(std::string_view name, auto list) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

TEST(EasePicker, NumberKindAndDirectionFollowEachOther) {
  EasePicker p;
  int notes = 0;
  p.ease_changed = [&] { ++notes; };

  p.load_button_index(7);
  EXPECT_EQ(kind_of(p), "Quad");
  EXPECT_EQ(dir_of(p), "InOut");
  EXPECT_EQ(notes, 1);

  struct Case {
    const char* kind;
    const char* dir;
    int number;
    const char* shown_dir;
  };
  for (const Case& c : {Case{"Back", "Out", 24, "Out"}, Case{"Linear", "Out", 1, "In"},
                        Case{"Bounce", "InOut", 31, "InOut"}, Case{"Expo", "In", 17, "In"}}) {
    p.load_spin_index(index_of(c.kind, core::ease_kinds), index_of(c.dir, core::ease_directions));
    EXPECT_EQ(p.easing_type(), c.number) << c.kind << c.dir;
    EXPECT_EQ(kind_of(p), c.kind);
    EXPECT_EQ(dir_of(p), c.shown_dir);
  }
  // Every number survives the round trip through its own kind and direction.
  for (int n = 1; n <= EasePicker::ease_count; ++n) {
    p.load_button_index(n);
    p.load_spin_index(p.kind(), p.direction());
    EXPECT_EQ(p.easing_type(), n);
  }
  // The number input wraps around its bounds.
  p.load_button_index(32);
  EXPECT_EQ(p.easing_type(), 1);
  p.load_button_index(0);
  EXPECT_EQ(p.easing_type(), 31);
}

TEST(EasePicker, CurveSamplesAndOvershootShift) {
  EasePicker p(200, 100);
  p.load_button_index(1);
  ASSERT_EQ(p.points().size(), 101u);
  EXPECT_EQ(p.points().front(), (ViewPoint{0, 100}));
  EXPECT_EQ(p.points().back(), (ViewPoint{200, 0}));
  EXPECT_DOUBLE_EQ(p.points()[25].x, 50);
  EXPECT_DOUBLE_EQ(p.points()[25].y, 75);
  EXPECT_EQ(p.view_shift(), 0);
  EXPECT_EQ(p.back_min_height(), 100);

  // easeOutBack rises above 1: the view moves down by the overshoot and the background grows.
  p.load_button_index(24);
  double top = 0;
  for (auto& q : p.points()) top = std::min(top, q.y);
  EXPECT_LT(top, -5);
  EXPECT_DOUBLE_EQ(p.view_shift(), -top);
  EXPECT_DOUBLE_EQ(p.back_min_height(), 100 - top);
  // easeInBack dips below 0: nothing shifts, the background reaches down to the dip.
  p.load_button_index(23);
  EXPECT_EQ(p.view_shift(), 0);
  EXPECT_GT(p.back_min_height(), 105);
}

TEST(EasePicker, BezierHandlesClampAndRoundDown) {
  EasePicker p(200, 100);
  int notes = 0;
  p.ease_changed = [&] { ++notes; };
  p.mode_changed(1);
  EXPECT_TRUE(p.handles_visible());
  EXPECT_FALSE(p.normal_visible());
  // Default points: handles on the corners, the curve the straight diagonal.
  EXPECT_EQ(p.handles()[0], (ViewPoint{0, 100}));
  EXPECT_EQ(p.handles()[1], (ViewPoint{200, 0}));
  ASSERT_EQ(p.control_points().size(), 2u);
  for (auto& q : p.points()) EXPECT_NEAR(q.y, 100 - q.x / 2, 1e-9);

  p.move_point({0, 0}, true);
  EXPECT_EQ(p.bezier_points(), (std::array<double, 4>{0, 1, 1, 1}));
  // Dragged outside: the handle stays on the view's edge.
  p.move_point({-50, 400}, true);
  EXPECT_EQ(p.handles()[0], (ViewPoint{0, 100}));
  EXPECT_EQ(p.bezier_points()[1], 0);
  // Two decimals, rounded down: x 0.567 -> 0.56, y from 0.333 down -> 1 - 0.33 = 0.67.
  p.move_point({113.4, 33.3}, false);
  EXPECT_EQ(p.bezier_points()[2], 0.56);
  EXPECT_EQ(p.bezier_points()[3], 0.67);
  EXPECT_EQ(p.control_points()[1], (ViewPoint{113.4, 33.3}));
  EXPECT_EQ(notes, 4);

  // The curve is evaluated at the parameter itself: the midpoint of a symmetric curve.
  p.move_point({200, 100}, true);
  p.move_point({0, 0}, false);
  ViewPoint mid = p.get_ease_value(0.5);
  EXPECT_DOUBLE_EQ(mid.x, 100);
  EXPECT_DOUBLE_EQ(mid.y, 50);
  EXPECT_NEAR(p.get_ease_value(0.25).x, 200 * (3 * 0.5625 * 0.25 + 0.015625), 1e-9);

  // Other modes have no control points; loading keeps the handles where the points say.
  p.mode_changed(0);
  EXPECT_TRUE(p.control_points().empty());
  p.load(1, 1, {0.25, 0.5, 0.75, 1.0}, "x");
  EXPECT_EQ(p.handles()[0], (ViewPoint{50, 50}));
  EXPECT_EQ(p.handles()[1], (ViewPoint{150, 0}));
}

TEST(EasePicker, CustomFunctionErrorShownOncePerChange) {
  DebugLayer.reset();
  EasePicker p(100, 100);
  p.custom_edit(false, "x");
  p.mode_changed(2);
  for (auto& q : p.points()) EXPECT_NEAR(q.y, 100 - q.x, 1e-9);
  EXPECT_TRUE(DebugLayer.all.empty());

  p.custom_edit(true, "x*(");  // editing started: nothing parsed yet
  EXPECT_TRUE(DebugLayer.all.empty());
  p.custom_edit(false, "x*(");
  ASSERT_EQ(DebugLayer.all.size(), 1u);
  EXPECT_EQ(DebugLayer.all[0].type, "error");
  EXPECT_EQ(DebugLayer.all[0].text, core::CustomFunction("x*(").error());
  for (auto& q : p.points()) EXPECT_NEAR(q.y, 100 - q.x, 1e-9);
  p.add_points();  // a redraw of the same change says nothing more
  EXPECT_EQ(DebugLayer.all.size(), 1u);

  // A formula that parses but fails at some samples: one message, those samples on the diagonal.
  p.custom_edit(false, "sqrt(x-0.5)");
  ASSERT_EQ(DebugLayer.all.size(), 2u);
  EXPECT_NEAR(p.points()[20].y, 80, 1e-9);
  EXPECT_NEAR(p.points()[75].y, 100 * (1 - std::sqrt(0.25)), 1e-9);

  // The property editor's load: mode applied, curve drawn, then add_points; still one message.
  p.load(2, 1, {0, 0, 1, 1}, "1/0");
  p.add_points();
  EXPECT_EQ(DebugLayer.all.size(), 3u);
  DebugLayer.reset();
}

TEST(EasePicker, LoadsAndAppliesAnEvent) {
  core::Event e;
  e.easing_mode = 0;
  e.easing_type = 9;
  EasePicker p;
  p.load(e);
  EXPECT_EQ(p.mode(), 0);
  EXPECT_EQ(kind_of(p), "Cubic");
  EXPECT_EQ(dir_of(p), "Out");

  p.mode_changed(1);
  p.move_point({0, 0}, true);
  p.custom_edit(false, "x^2");
  p.apply_to(e);
  EXPECT_EQ(e.easing_mode, 1);
  EXPECT_EQ(e.easing_type, 9);
  EXPECT_EQ(e.bezier_points(), (std::array<double, 4>{0, 1, 0, 0}));  // the event had none
  EXPECT_EQ(e.custom_function(), "x^2");
}
