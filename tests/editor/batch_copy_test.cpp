#include "editor/model/batch_copy.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

using core::BeatTime;
using core::Channel;
using editor::BatchCopy;
using efix::json;

namespace {

struct Batch : efix::Editor {
  std::unique_ptr<BatchCopy> batch;
  void SetUp() override {
    efix::Editor::SetUp();
    load(fixture::chart({fixture::line(), fixture::line(), fixture::line()}));
    batch = std::make_unique<BatchCopy>(*state);
  }
  void TearDown() override {
    batch.reset();
    efix::Editor::TearDown();
  }
  void clip(Channel c, int a, int b, double from, double to) {
    auto e = std::make_shared<core::Event>();
    e->type = c;
    e->set_start_time({a, 0, 1});
    e->set_end_time({b, 0, 1});
    e->start_value = from;
    e->end_value = to;
    state->clip_board.events.push_back(e);
  }
  std::vector<std::tuple<BeatTime, BeatTime, double, double>> events(int line, int layer_no,
                                                                     Channel c) {
    std::vector<std::tuple<BeatTime, BeatTime, double, double>> out;
    for (auto& e : layer(line, layer_no).channel(c)->list)
      out.emplace_back(e->start_time, e->end_time, e->start_value, e->end_value);
    return out;
  }
};

}  // namespace

TEST_F(Batch, CyclesAndOffsetsIntoTheCurrentLayer) {
  clip(Channel::x, 0, 1, 0, 0);
  batch->cycle = 1;
  EXPECT_EQ(batch->run(), 0);
  EXPECT_TRUE(layer(0, 0).channel(Channel::x)->list.empty());

  batch->cycle = 4.9;  // the fraction is dropped: three repetitions
  batch->time_add_start = batch->time_add_end = "2 0 1";
  batch->value_add[Channel::x] = {"10", "abc"};
  EXPECT_EQ(batch->run(), 3);
  using T = std::tuple<BeatTime, BeatTime, double, double>;
  EXPECT_EQ(events(0, 0, Channel::x),
            (std::vector<T>{T{{0, 0, 1}, {1, 0, 1}, 0, 0}, T{{2, 0, 1}, {3, 0, 1}, 10, 0},
                            T{{4, 0, 1}, {5, 0, 1}, 20, 0}}));
  EXPECT_TRUE(batch->target_list.empty());  // the stand-in target is not kept
  EXPECT_EQ(history.size(), 0u);            // and nothing is recorded
}

TEST_F(Batch, TargetsListLabelsAndSharedOffsets) {
  clip(Channel::x, 10, 11, 0, 0);  // clear of the layers' own events
  // Missing line and layer are refused; -1 means the current line and its layer 0.
  batch->line_value = 7;
  EXPECT_FALSE(batch->add_target());
  EXPECT_EQ(DebugLayer.all[0].text, "线7不存在");
  batch->line_value = 2;
  batch->layer_value = 4;  // the extended layer is no target
  EXPECT_FALSE(batch->add_target());
  EXPECT_EQ(DebugLayer.all[0].text, "事件层4不存在");
  batch->layer_value = 1;
  EXPECT_TRUE(batch->add_target());
  state->change_edit_line(1);
  state->change_edit_event_layer(4);
  batch->line_value = -1;
  batch->layer_value = -1;
  EXPECT_TRUE(batch->add_target());
  ASSERT_EQ(batch->target_list.size(), 2u);
  EXPECT_EQ(batch->target_list[1].line_number, 1);
  EXPECT_EQ(batch->target_list[1].layer_number, 0);

  batch->cycle = 3;
  batch->time_add_start = batch->time_add_end = "1 0 1";
  batch->value_add[Channel::x] = {"100", "100"};
  EXPECT_EQ(batch->run(), 4);
  using T = std::tuple<BeatTime, BeatTime, double, double>;
  // One counter runs over (repetition, target): line 2 gets offsets 0 and 2, line 1 gets 1 and 3.
  auto from = [](auto v) { return decltype(v)(v.end() - 2, v.end()); };
  EXPECT_EQ(from(events(2, 1, Channel::x)),
            (std::vector<T>{T{{10, 0, 1}, {11, 0, 1}, 0, 0}, T{{12, 0, 1}, {13, 0, 1}, 200, 200}}));
  EXPECT_EQ(from(events(1, 0, Channel::x)), (std::vector<T>{T{{11, 0, 1}, {12, 0, 1}, 100, 100},
                                                            T{{13, 0, 1}, {14, 0, 1}, 300, 300}}));

  auto rows = batch->reload_targets();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].label, "2 - 1");
  EXPECT_EQ(rows[1].label, "1 - 0");
  batch->remove_target(0);
  EXPECT_EQ(batch->reload_targets()[0].label, "1 - 0");
}

TEST_F(Batch, LostTargetsWrongChannelsAndBadIncrements) {
  clip(Channel::x, 0, 1, 0, 0);
  clip(Channel::color, 0, 1, 0, 0);
  clip(Channel::undivided_speed, 5, 6, 3, 3);
  batch->line_value = 2;
  batch->layer_value = 2;
  ASSERT_TRUE(batch->add_target());
  batch->line_value = 0;
  batch->layer_value = 0;
  ASSERT_TRUE(batch->add_target());
  // The target line leaves the chart.
  ps->lines_list.erase(ps->lines_list.begin() + 2);
  EXPECT_EQ(batch->reload_targets()[0].label, "线丢失 - 层丢失");

  batch->time_add_start = "1 0";
  batch->cycle = 3;
  DebugLayer.reset();
  EXPECT_EQ(batch->run(), -1);
  EXPECT_EQ(DebugLayer.all[0].type, "error");
  EXPECT_TRUE(layer(0, 0).channel(Channel::x)->list.empty());

  batch->time_add_start = "1 0 1";
  batch->time_add_end = "1 0 1";
  DebugLayer.reset();
  std::size_t speeds = layer(0, 0).channel(Channel::undivided_speed)->list.size();
  // Line 0 only: x and speed copied twice; the colour events go with one message.
  EXPECT_EQ(batch->run(), 4);
  EXPECT_TRUE(said("一条线无效，未被复制"));
  EXPECT_TRUE(said("2个事件的通道不在目标事件层中，未被复制"));
  EXPECT_EQ(DebugLayer.all.size(), 2u);
  EXPECT_EQ(layer(0, 0).channel(Channel::undivided_speed)->list.size(), speeds + 2);
  // Speed copies were split into points and the floor positions worked out again.
  EXPECT_FALSE(layer(0, 0).channel(Channel::speed)->points.empty());
  EXPECT_GT(layer(0, 0).channel(Channel::speed)->points.back().floor_position, 0);
}

TEST_F(Batch, OverlapsAreRepairedAndHugeRunsRefused) {
  // Into the source layer: the offset-0 copy is the copied event itself, and goes.
  auto own = efix::make_event(Channel::x, 0, 1, 0, 0);
  road->add_event(own, layer(0, 0), false);
  state->clip_board.events.push_back(core::event_duplicate(*own));
  batch->cycle = 2;
  DebugLayer.reset();
  EXPECT_EQ(batch->run(), 0);
  EXPECT_TRUE(said("一个事件音时间错误被删除"));
  EXPECT_EQ(layer(0, 0).channel(Channel::x)->list.size(), 1u);

  // 1,000 events a repetition: 100 repetitions pass the bound, 101 do not.
  state->clip_board.events.clear();
  for (int i = 0; i < 1000; ++i) clip(Channel::y, i, i + 1, 0, 0);
  batch->time_add_start = batch->time_add_end = "1000 0 1";
  batch->cycle = 102;
  DebugLayer.reset();
  EXPECT_EQ(batch->run(), -1);
  EXPECT_EQ(DebugLayer.all[0].text, "这次批量复制将生成101000个事件，超过上限100000个，未复制");
  EXPECT_TRUE(layer(0, 0).channel(Channel::y)->list.empty());
}
