// The state report's text is exactly nlohmann's dump of the same object, for what the old
// tree-building report printed.
#include "core/state_report.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model_fixture.h"

namespace {

using nlohmann::json;

// JSON has no NaN or infinity, so both become null. Negative zero fails the v != 0 test and comes
// out as plain 0.0, not -0.0.
json fin(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v != 0 ? v : 0.0;
}

// Builds the expected report as a JSON tree. nlohmann's default object type sorts its keys, so the
// order written here does not matter, but the report's own text has to follow the sorted order.
json tree(const core::PlayScene& ps) {
  json lines = json::array();
  for (const auto& l : ps.lines_list) {
    const core::Color& c = l->image_color;
    lines.push_back({{"id", l->id},
                     {"x", fin(l->x)},
                     {"y", fin(l->y)},
                     {"angle", fin(l->angle)},
                     {"alpha", fin(l->alpha)},
                     {"floor_position", fin(l->floor_position)},
                     {"scale_x", fin(l->scale_x)},
                     {"scale_y", fin(l->scale_y)},
                     {"color", {fin(c.r), fin(c.g), fin(c.b), fin(c.a)}},
                     {"text", std::string(l->text_visible ? l->text : std::string_view{})},
                     {"visible", l->visible},
                     {"father", l->father},
                     {"position", {fin(l->position_x), fin(l->position_y)}}});
  }
  json notes = json::array();
  double t = Game.current_time;
  for (const auto& n : ps.notes_list) {
    // A note counts as visible only if its line is visible too; one without a line is judged by
    // itself.
    bool line_visible = n->from_line_node ? n->from_line_node->visible : true;
    notes.push_back({{"line", n->from_line},
                     {"type", n->type},
                     {"start", fin(n->start_time_second)},
                     {"end", fin(n->end_time_second)},
                     {"hit", n->hited},
                     {"visible", n->visible_at(t) && line_visible},
                     {"multiple", n->is_multiple},
                     {"position_x", fin(n->position_x)},
                     {"floor_position", fin(n->floor_position)}});
  }
  return {{"time", fin(t)},
          {"combo", ps.combo},
          {"notes_num", ps.notes_num},
          {"score", ps.score_text},
          {"effects", ps.effects_started},
          {"sounds", ps.sounds_started},
          {"lines", lines},
          {"notes", notes}};
}

std::string dumped(const core::PlayScene& ps) {
  // Indents by one tab a level and leaves non-ASCII text unescaped. The replace handler puts
  // U+FFFD in place of invalid UTF-8, where the default handler would throw.
  return tree(ps).dump(1, '\t', false, json::error_handler_t::replace);
}

struct StateReport : fixture::ModelTest {};

TEST_F(StateReport, SameBytesAsTheTree) {
  // A scene with nothing loaded covers the empty line and note arrays, which dump as a bare pair
  // of brackets.
  core::PlayScene empty;
  EXPECT_EQ(core::state_report(empty), dumped(empty));

  using fixture::ev;
  // Fractions, negative values and a rotation up to 1e17 exercise number formatting, including
  // large values.
  json layer = {{"x", {ev(0, 4, -300.25, 420.125, 3)}},
                {"alpha", {ev(0, 2, 255, 0)}},
                {"rotate", {ev(1, 3, 0, 1e17)}}};
  json lines = json::array();
  for (int i = 0; i < 3; ++i) {
    json notes = json::array({fixture::note(1, 0.5 + i, 0.5 + i), fixture::note(2, 1, 2.75),
                              fixture::note(4, 1, 1, false)});
    lines.push_back(fixture::line(layer, {{"notes", notes}, {"parent", i - 1}}));
  }
  core::PlayScene ps;
  ASSERT_TRUE(ps.load_chart(fixture::chart(lines)));
  for (double t : {0.0, 1.25, 2.0, 3.5}) {
    Game.current_time = t;
    ps.update_model(1.0 / 60);
    EXPECT_EQ(core::state_report(ps), dumped(ps)) << t;
  }
  // Broken numbers, negative zero and texts that need escapes or replacing.
  ps.lines_list[0]->x = std::nan("");
  ps.lines_list[1]->y = -0.0;
  ps.lines_list[2]->angle = -INFINITY;
  ps.lines_list[0]->text_visible = true;
  std::string text = "a\"b\\c\n\t\x01 夜に駆ける \xff\xfe end";
  ps.lines_list[0]->text = text;
  ps.score_text = "0001234";
  EXPECT_EQ(core::state_report(ps), dumped(ps));
}

}  // namespace
