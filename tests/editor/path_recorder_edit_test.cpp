/*
 * Exercises turning a drawn mouse stroke into x and y events on a chart. A selection is first
 * accepted by `start_record`, which gives the path its beat span; the stroke and the event count
 * follow, and `generate_event` then swaps the selected events for short constant ones. The last
 * test checks separately how a preview point is converted into the frame of a line's parent. The
 * fixture supplies the chart, selection and history that the recording tests share.
 */
#include "editor/model/path_recorder_edit.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

using core::BeatTime;
using core::Channel;
using editor::MousePath;
using editor::Vec2;

namespace {

struct Recorder : efix::Editor {
  void SetUp() override {
    efix::Editor::SetUp();
    load(fixture::chart({fixture::line(), fixture::line()}));
  }
  // Both values are 0, so only channel and span matter; the returned pointer lets a test select
  // the event and later recognise the same object.
  core::EventPtr add(Channel c, double a, double b, int line = 0) {
    auto e = efix::make_event(c, a, b, 0, 0);
    road->add_event(e, layer(line, 0), false);
    return e;
  }
};

}  // namespace

TEST_F(Recorder, StartNeedsOneXAndOneYSharingTheirSpan) {
  auto x = add(Channel::x, 2, 4), y = add(Channel::y, 2, 4), y2 = add(Channel::y, 2, 5);
  auto r = add(Channel::rotate, 2, 4);
  MousePath path;
  struct Case {
    std::vector<core::EventPtr> sel;
    bool ok;
  };
  // Refused: no y at all, or a y ending at beat 5 while x ends at 4. Selection order and an extra
  // rotate event don't matter.
  for (const Case& c : {Case{{x}, false}, Case{{x, r}, false}, Case{{x, y2}, false},
                        Case{{y, x}, true}, Case{{x, y, r}, true}}) {
    // Message log and selection outlive a case, so both are emptied to judge each case alone.
    DebugLayer.reset();
    state->clear_event_selection();
    state->select_events(c.sel);
    EXPECT_EQ(editor::start_record(path, *state), c.ok) << c.sel.size();
    EXPECT_EQ(DebugLayer.all.empty(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(DebugLayer.all[0].text, "选择同时起始/结束的X，Y事件各一个以使用");
    }
  }
  EXPECT_EQ(path.estart_time, x->start_time);
  EXPECT_EQ(path.eend_time.beats(), 4);
}

TEST_F(Recorder, GeneratesConstantPairsAsTwoUndoSteps) {
  auto x = add(Channel::x, 1, 6), y = add(Channel::y, 1, 6), r = add(Channel::rotate, 1, 6);
  state->select_events({x, y, r});
  MousePath path;
  ASSERT_TRUE(editor::start_record(path, *state));
  // A stroke to the right and down over a preview drawn at half size around (640, 360).
  path.press({640, 360}, 0);
  path.move({740, 360}, 1);
  path.move({740, 460}, 2);
  path.release(2);
  path.change_event_num(200);
  editor::PreviewPlacement preview{{640, 360}, 0.5};
  // Leaves only the generation's own actions for the size check below.
  history.clear();
  EXPECT_EQ(editor::generate_event(path, *state, *road, preview), 400);

  auto& xs = layer(0, 0).channel(Channel::x)->list;
  auto& ys = layer(0, 0).channel(Channel::y)->list;
  ASSERT_EQ(xs.size(), 200u);
  ASSERT_EQ(ys.size(), 200u);
  EXPECT_TRUE(layer(0, 0).channel(Channel::rotate)->list.empty());  // every selected event goes
  // 200 pairs over 5 beats make 40 per beat, so the first ends at 1 + 1/40 and the last starts at
  // 5 + 39/40.
  EXPECT_EQ(xs.front()->start_time, (BeatTime{1, 0, 1}));
  EXPECT_EQ(xs.front()->end_time, (BeatTime{1, 1, 40}));
  EXPECT_EQ(xs.back()->start_time, (BeatTime{5, 39, 40}));
  EXPECT_EQ(ys.back()->end_time, (BeatTime{6, 0, 1}));
  double k = ps->k();
  // Half-way in time is the corner: 100 pixels right is 200 preview units, x divided by k.
  EXPECT_NEAR(xs[100]->start_value, 200 / k, 1e-6);
  EXPECT_NEAR(ys[100]->start_value, 0, 1e-6);
  // Pair 150 holds t = 0.75, on the downward leg: y is past 360, hence the minus sign.
  Vec2 late = path.get_position_at(150.0 / 200);
  EXPECT_NEAR(ys[150]->start_value, -(late.y - 360) / 0.5, 1e-6);
  for (auto* list : {&xs, &ys})
    for (auto& e : *list) {
      EXPECT_EQ(e->start_value, e->end_value);
      EXPECT_EQ(e->easing_type, 1);
    }

  // Undo runs backwards: the generated events go first, then the removed originals return as the
  // same objects.
  ASSERT_EQ(history.size(), 2u);
  history.undo();
  EXPECT_EQ(DebugLayer.all[0].text, "撤销: 添加事件");
  EXPECT_TRUE(layer(0, 0).channel(Channel::x)->list.empty());
  history.undo();
  EXPECT_EQ(DebugLayer.all[0].text, "撤销: 移除事件");
  ASSERT_EQ(layer(0, 0).channel(Channel::x)->list.size(), 1u);
  EXPECT_EQ(layer(0, 0).channel(Channel::x)->list[0], x);
  EXPECT_EQ(layer(0, 0).channel(Channel::rotate)->list.size(), 1u);
}

TEST_F(Recorder, PointsGoIntoTheParentsFrame) {
  core::JudgeLine parent(0), child(1);
  child.father_node = &parent;
  parent.position_x = 100;
  parent.position_y = 50;
  struct Case {
    double angle;
    Vec2 preview, chart;
  };
  // Preview y grows downward, chart y upward; the parent turned by 90 degrees clockwise.
  for (const Case& c :
       {Case{0, {110, 30}, {10, 20}}, Case{90, {100, 60}, {10, 0}}, Case{90, {110, 50}, {0, 10}}}) {
    parent.cos_angle = std::cos(c.angle * M_PI / 180);
    parent.sin_angle = std::sin(c.angle * M_PI / 180);
    // For the second case, (100, 60) lies 10 below the parent at (100, 50); turned by 90 degrees,
    // that is 10 along its x axis.
    Vec2 v = editor::to_parent_frame(c.preview, child, 1.0);
    EXPECT_NEAR(v.x, c.chart.x, 1e-9) << c.angle;
    EXPECT_NEAR(v.y, c.chart.y, 1e-9) << c.angle;
  }
  // Without a parent only the axes change; x is divided by the horizontal scale.
  Vec2 v = editor::to_parent_frame({150, -40}, parent, 0.75);
  // 150 / 0.75 = 200; the line's own position (100, 50) is not subtracted.
  EXPECT_NEAR(v.x, 200, 1e-9);
  EXPECT_NEAR(v.y, 40, 1e-9);
}
