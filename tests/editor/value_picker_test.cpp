#include "editor/model/value_picker.h"

#include <gtest/gtest.h>

#include "../core/model_fixture.h"
#include "core/judge_line.h"

using core::BeatTime;
using core::Channel;
using core::EventPtr;
using editor::ValuePicker;
using editor::Vec2;

namespace {

struct Picker : fixture::ModelTest {
  core::JudgeLine line{0};
  core::EventLayer* layer = nullptr;
  ValuePicker vp;
  int reloads = 0;
  std::vector<bool> playing;
  EventPtr closed;

  void SetUp() override {
    fixture::ModelTest::SetUp();
    line.make_layers(1);
    layer = line.layer(0);
    vp.line = &line;
    vp.layer = layer;
    vp.reload_speed = [this](core::JudgeLine&) { ++reloads; };
    vp.set_playing = [this](bool on) { playing.push_back(on); };
    vp.closed = [this](const EventPtr& e) { closed = e; };
  }
  EventPtr add(Channel c, double a, double b, double from, double to,
               core::EventLayer* in = nullptr) {
    auto e = std::make_shared<core::Event>();
    e->set_start_time({static_cast<int>(a), 0, 1});
    e->set_end_time({static_cast<int>(b), 0, 1});
    e->start_value = from;
    e->end_value = to;
    (in ? in : layer)->add_event(e, c);
    return e;
  }
  bool open(const EventPtr& e) {
    vp.event = e;
    return vp.load_event();
  }
};

}  // namespace

TEST_F(Picker, RefusesChannelsWithoutLimits) {
  for (Channel c : {Channel::scale_x, Channel::color, Channel::text}) {
    EventPtr e = add(c, 1, 2, 0, 0, line.layer(4));
    DebugLayer.reset();
    EXPECT_FALSE(open(e));
    EXPECT_FALSE(vp.is_open);
    ASSERT_EQ(DebugLayer.all.size(), 1u);
    EXPECT_EQ(DebugLayer.all[0].type, "error");
  }
  vp.event = nullptr;
  EXPECT_FALSE(vp.load_event());
}

TEST_F(Picker, PairsXAndYIntoOnePointUnderTheFinger) {
  EventPtr x = add(Channel::x, 1, 2, 0, 0);
  EventPtr y = add(Channel::y, 1, 3, 0, 0);
  add(Channel::x, 3, 4, 0, 0);
  // Opened from the y event, the pair still puts x first.
  ASSERT_TRUE(open(y));
  EXPECT_TRUE(vp.xy_mode);
  EXPECT_EQ(vp.e_type, "xy");
  EXPECT_EQ(vp.event, x);
  EXPECT_EQ(vp.event2, y);
  EXPECT_DOUBLE_EQ(Game.current_time, 1.0);

  // A small move snaps to 5 on both axes; moves add up rather than vanish in the rounding.
  vp.update_value({3, 0}, {}, 1350, 900);
  EXPECT_EQ(vp.xy_value_s, (Vec2{5, 0}));
  vp.update_value({0, -1}, {}, 1350, 900);
  vp.update_value({0, -1}, {}, 1350, 900);
  EXPECT_EQ(vp.xy_value_s, (Vec2{5, 0}));
  vp.update_value({0, -1}, {}, 1350, 900);
  EXPECT_EQ(vp.xy_value_s, (Vec2{5, 5}));

  // From the centre to the area's top-right corner: the point lands on the preview's corner.
  vp.update_value({-3, 3}, {}, 1350, 900);
  vp.update_value({675, -450}, {}, 1350, 900);
  EXPECT_EQ(vp.xy_value_s, (Vec2{675, 450}));
  EXPECT_DOUBLE_EQ(x->start_value, 960);
  EXPECT_DOUBLE_EQ(y->start_value, 540);
  EXPECT_DOUBLE_EQ(x->end_value, 0);

  // The end tab moves the clock to the end and picks the end point.
  vp.change_end(1);
  EXPECT_DOUBLE_EQ(Game.current_time, 2.0);
  vp.update_value({-135, 90}, {}, 1350, 900);
  EXPECT_DOUBLE_EQ(x->end_value, -192);
  EXPECT_DOUBLE_EQ(y->end_value, -108);
  EXPECT_DOUBLE_EQ(x->start_value, 960);
}

TEST_F(Picker, SingleXFollowsAFullWidthDragWithinItsBounds) {
  EventPtr x = add(Channel::x, 1, 2, -960, 100);
  add(Channel::y, 2, 3, 0, 0);  // starts elsewhere: no pair
  ASSERT_TRUE(open(x));
  EXPECT_FALSE(vp.xy_mode);
  EXPECT_EQ(vp.e_type, "x");
  EXPECT_EQ(vp.start_slider.lower, -675);
  EXPECT_EQ(vp.start_slider.upper, 675);
  EXPECT_EQ(vp.start_slider.step, 5);
  EXPECT_EQ(vp.start_slider.value, -675);
  EXPECT_TRUE(vp.start_slider.visible);
  EXPECT_FALSE(vp.end_slider.visible);
  EXPECT_EQ(vp.text, "Value: -675 | Type: x");

  // Left edge to right edge of a 600 pixel wide area in ten moves: -960 to 960 in chart units.
  for (int i = 0; i < 10; ++i) vp.update_value({60, 13}, {}, 600, 400);
  EXPECT_EQ(vp.start_slider.value, 675);
  EXPECT_DOUBLE_EQ(x->start_value, 960);
  // The start may not pass its upper bound; and the way back starts at the bound.
  vp.update_value({300, 0}, {}, 600, 400);
  EXPECT_EQ(vp.start_slider.value, 675);
  vp.update_value({-60, 0}, {}, 600, 400);
  EXPECT_EQ(vp.start_slider.value, 540);
  // The end may go past its upper bound.
  vp.change_end(1);
  vp.update_value({600, 0}, {}, 600, 400);
  EXPECT_EQ(vp.end_slider.value, 70 + 1350);
  EXPECT_DOUBLE_EQ(x->end_value, (70 + 1350) * 960.0 / 675.0);
  // A slider moved by hand lands on its step.
  vp.value_changed(33);
  EXPECT_EQ(vp.end_slider.value, 35);
  EXPECT_DOUBLE_EQ(x->end_value, 35 * 960.0 / 675.0);
}

TEST_F(Picker, RotationFollowsThePointerAroundTheCentre) {
  EventPtr r = add(Channel::rotate, 0, 1, 0, 0);
  line.position_x = 100;
  line.position_y = 50;
  ASSERT_TRUE(open(r));
  EXPECT_TRUE(vp.point_choice_enabled);
  EXPECT_TRUE(vp.centre_visible);
  EXPECT_EQ(vp.rotate_point, (Vec2{100, 50}));
  struct Case {
    Vec2 pointer;
    double angle;
  };
  for (const Case& c :
       {Case{{100, 150}, 90}, Case{{0, 50}, 180}, Case{{200, 50}, 0}, Case{{100, -50}, 270}}) {
    vp.update_value({1, 1}, c.pointer, 800, 450);
    EXPECT_DOUBLE_EQ(r->start_value, c.angle);
  }
  // Without a move the angle stays; the origin of the lines as centre.
  vp.update_value({}, {100, 150}, 800, 450);
  EXPECT_DOUBLE_EQ(r->start_value, 270);
  vp.change_point(1);
  vp.update_value({1, 0}, {-10, 0}, 800, 450);
  EXPECT_DOUBLE_EQ(r->start_value, 180);
}

TEST_F(Picker, AlphaKeepsTheOpacityChoiceAsItWas) {
  EventPtr a = add(Channel::alpha, 0, 1, 1.0, 0.0);
  EXPECT_TRUE(vp.no_alpha);
  ASSERT_TRUE(open(a));
  EXPECT_FALSE(vp.alpha_choice_enabled);
  EXPECT_EQ(vp.alpha_choice, 1);
  EXPECT_FALSE(vp.line_forced_opaque());
  EXPECT_EQ(vp.start_slider.value, 255);
  // Up by 30 pixels and right by 5: +3.5 picker units, held at 255; both bounds hold.
  vp.update_value({5, -30}, {}, 800, 450);
  EXPECT_EQ(vp.start_slider.value, 255);
  vp.change_end(1);
  vp.update_value({0, 100}, {}, 800, 450);
  EXPECT_EQ(vp.end_slider.value, -1);
  EXPECT_DOUBLE_EQ(a->end_value, -1.0 / 255);  // below 0: the line hides
  vp.update_value({0, -1280}, {}, 800, 450);
  EXPECT_EQ(vp.end_slider.value, 127);
  EXPECT_DOUBLE_EQ(a->end_value, 127.0 / 255);
  vp.ok();
  EXPECT_FALSE(vp.is_open);
  EXPECT_EQ(vp.alpha_choice, 0);
  EXPECT_TRUE(vp.no_alpha);
  EXPECT_EQ(closed, a);
}

TEST_F(Picker, SpeedReloadsAndPreviewStopsAtTheEnd) {
  EventPtr s = add(Channel::undivided_speed, 2, 4, 10, 10);
  ASSERT_TRUE(open(s));
  int before = reloads;
  vp.update_value({0, -20}, {}, 800, 450);
  EXPECT_DOUBLE_EQ(s->start_value, 12);
  EXPECT_GT(reloads, before);
  // The speed points follow the new value.
  auto points = layer->speed_points_of(*s);
  ASSERT_FALSE(points.empty());
  EXPECT_DOUBLE_EQ(points.front().start_value, 12);

  vp.perview();
  EXPECT_DOUBLE_EQ(Game.current_time, 2.0);
  EXPECT_EQ(playing, std::vector<bool>{true});
  Game.current_time = 3.5;
  vp.frame();
  EXPECT_TRUE(vp.perviewing);
  Game.current_time = 4.02;
  vp.frame();
  EXPECT_FALSE(vp.perviewing);
  EXPECT_DOUBLE_EQ(Game.current_time, 4.0);
  EXPECT_EQ(playing, (std::vector<bool>{true, false}));
}
