/*
 * Runs the event and note checker and the chart statistics on small charts built as JSON in
 * memory. A test loads its chart through the editor fixture, calls the function on the live scene,
 * then compares the report with what is left in the layers, on the notes or in the message log.
 * The check repairs the scene in place, so expected spans describe the state after the call, and a
 * value needed for comparison is read before it.
 */
#include "editor/model/error_check.h"

#include <gtest/gtest.h>

#include "editor_fixture.h"

using namespace core;
using efix::Editor;
using fixture::chart;
using fixture::ev;
using fixture::line;
using nlohmann::json;

namespace {

struct Check : Editor {
  std::vector<std::string> kinds(const editor::CheckReport& r) {
    std::vector<std::string> out;
    for (const auto& f : r.findings) out.push_back(f.kind);
    return out;
  }
  // Start and end beats of a channel's events after the check.
  std::vector<std::pair<double, double>> spans(int layer_index, Channel c) {
    std::vector<std::pair<double, double>> out;
    for (const auto& e : layer(0, layer_index).channel(c)->list)
      out.emplace_back(e->start_time.beats(), e->end_time.beats());
    return out;
  }
};

TEST_F(Check, RepairsEventsAgainstTheirNeighbours) {
  using Spans = std::vector<std::pair<double, double>>;
  // One chart to check: x fills the position_x channel, and empty kinds mean the check must find
  // and change nothing.
  struct Case {
    const char* what;
    json x;
    std::vector<std::string> kinds;
    Spans after;
  };
  // A 3 to 2 event is turned round to 2 to 3, while a 2 to 2 event is dropped. Two events that
  // both start at 0 cannot be cut against each other without leaving one with no length, so only
  // one 0 to 2 remains.
  const Case cases[] = {
      {"clean", {ev(0, 1, 0, 1), ev(1, 2, 1, 0)}, {}, {{0, 1}, {1, 2}}},
      {"zero length", {ev(0, 1, 0, 1), ev(2, 2, 0, 1)}, {"zero_length"}, {{0, 1}}},
      {"reversed", {ev(3, 2, 0, 1)}, {"reversed"}, {{2, 3}}},
      // The earlier event is cut back to the start of the next.
      {"overlap cut", {ev(0, 2, 0, 1), ev(1, 3, 0, 1)}, {"overlap_cut"}, {{0, 1}, {1, 3}}},
      {"overlap removed", {ev(0, 2, 0, 1), ev(0, 2, 0, 1)}, {"overlap_removed"}, {{0, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load(chart({line({{"position_x", c.x}})}));
    // Clears the log after loading, so the first message below is the check's own opening line and
    // not one from the load or the previous case.
    DebugLayer.reset();
    auto report = editor::clean_error_event(*ps);
    EXPECT_EQ(kinds(report), c.kinds);
    EXPECT_EQ(report.changed, !c.kinds.empty());
    EXPECT_EQ(spans(0, Channel::x), c.after);
    auto m = messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m.front(), "开始检查请等待喵");
    EXPECT_EQ(m.back(), "检查完了喵，已经为主人删除了邪恶的事件喵！");
  }
}

TEST_F(Check, SpeedEventsOutsideLayerZeroStayWithAWarning) {
  json l = line({{"speed", {ev(0, 4, 10, 10)}}});
  // The empty layer 1 pushes the second speed event to layer 2, the number the finding must
  // report.
  l["events"].push_back(json::object());
  l["events"].push_back({{"speed", {ev(0, 2, 5, 5)}}});
  l["notes"] = {fixture::note(1, 3, 3)};
  load(chart({l}));
  double height = L(0).notes[0]->floor_position;
  auto report = editor::clean_error_event(*ps);
  ASSERT_EQ(kinds(report), std::vector<std::string>{"speed_layer"});
  EXPECT_EQ(report.findings[0].severity, "warn");
  EXPECT_EQ(report.findings[0].layer, 2);
  // A finding does not imply a change: this one leaves the event in its layer.
  EXPECT_FALSE(report.changed);
  EXPECT_EQ(layer(0, 2).channel(Channel::undivided_speed)->list.size(), 1u);
  EXPECT_EQ(L(0).notes[0]->floor_position, height);  // its speed still counts
  EXPECT_TRUE(said("一个速度事件不在第一事件层，已保留（速度事件只建议放在第一层）"));
}

TEST_F(Check, NotesGetTheirKindsTimes) {
  json l = line();
  // Kind 1 has to end where it starts, so 1 to 2 becomes 1 to 1. Kind 2 may have length, so 3 to 2
  // is turned round to 2 to 3 and 4 to 5 stays.
  l["notes"] = {fixture::note(1, 1, 2), fixture::note(2, 3, 2), fixture::note(2, 4, 5),
                fixture::note(4, 6, 6)};
  load(chart({l}));
  auto report = editor::clean_error_event(*ps);
  EXPECT_EQ(kinds(report), (std::vector<std::string>{"note_end", "hold_reversed"}));
  std::vector<std::pair<double, double>> times;
  for (const auto& n : L(0).notes) times.emplace_back(n->start_time.beats(), n->end_time.beats());
  EXPECT_EQ(times, (std::vector<std::pair<double, double>>{{1, 1}, {2, 3}, {4, 5}, {6, 6}}));
  // Checked again, nothing is left.
  EXPECT_TRUE(editor::clean_error_event(*ps).clean());
}

TEST_F(Check, StatisticsCountEntriesAndStoryboardLines) {
  // Line 0: own image; line 1: a colour event; line 2: both; line 3: plain.
  json a = line({{"position_x", {ev(0, 1, 0, 1)}}, {"speed", {ev(0, 1, 10, 10)}}});
  a["texture"] = "mine.png";
  json colour = {{"color", {ev(0, 1, json::array({255, 0, 0}), json::array({0, 0, 255}))}}};
  json b = line({}, {{"extended_events", colour}});
  json c = line({}, {{"extended_events", colour}});
  c["texture"] = "mine.png";
  json d = line({{"speed", {ev(0, 1, 0, 10)}}});
  d["notes"] = {fixture::note(1, 1, 1), fixture::note(1, 2, 2)};
  d["notes"][1]["fake"] = true;
  load(chart({a, b, c, d}));
  editor::Statistics s = editor::data_organize(*ps);
  EXPECT_EQ(s.lines, 4);
  EXPECT_EQ(s.storyboard_lines, 3);
  EXPECT_EQ(s.notes, 2);
  EXPECT_EQ(s.fake_notes, 1);
  EXPECT_EQ(s.color, 2);
  std::size_t ramp = layer(3, 0).channel(Channel::speed)->points.size();
  EXPECT_GT(ramp, 1u);
  // A 10 to 10 speed event is one entry, a ramp one per point.
  EXPECT_EQ(s.speed, 3 + static_cast<long long>(ramp));
  // The grand total is the ordinary events plus the two colour events, the only extended ones
  // here.
  std::string want = "\n音符数量：2 (1假)\n事件数量：" + std::to_string(s.ordinary_total()) +
                     " (x:" + std::to_string(s.x) + ", y:" + std::to_string(s.y) +
                     ", alpha:" + std::to_string(s.alpha) + ", rotate:" + std::to_string(s.rotate) +
                     ", speed:" + std::to_string(s.speed) +
                     ")\n特殊事件数量：2 (scaleX:0, scaleY:0, text:0, color:2\n总事件数：" +
                     std::to_string(s.ordinary_total() + 2) + "\n线数量：4\n故事版线数量：3\n";
  EXPECT_EQ(editor::data_organize_text(s), want);
}

}  // namespace
