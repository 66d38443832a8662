#pragma once
// Small charts built in code, and a reset of the shared services around each test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/beat_time.h"
#include "core/messages.h"
#include "core/note.h"
#include "core/play_scene.h"

namespace fixture {

using nlohmann::json;

struct ModelTest : ::testing::Test {
  void SetUp() override {
    Game.reset();
    Game.bpm_list = {{{0, 0, 1}, 60.0}};  // one beat per second keeps numbers readable
    Game.bpm = 60.0;
    core::Note::reset_shared();
    DebugLayer.reset();
  }
  void TearDown() override {
    Game.reset();
    core::Note::reset_shared();
    DebugLayer.reset();
  }
};

inline json beat(double b) {
  int whole = static_cast<int>(std::floor(b));
  int num = static_cast<int>(std::lround((b - whole) * 1000));
  return json::array({whole, num, 1000});
}

// A current event record from beat a to beat b (one beat is one second at 60 bpm).
inline json ev(double a, double b, json from, json to, int ease = 1) {
  return {{"start_time", beat(a)}, {"end_time", beat(b)},  {"start_value", from}, {"end_value", to},
          {"easing_mode", 0},      {"easing_value", ease}, {"link_group", 0}};
}

inline json note(int type, double start, double end, bool above = true, double speed = 1.0) {
  return {{"start_time", beat(start)},
          {"end_time", beat(end)},
          {"type", type},
          {"above", above},
          {"alpha", 1.0},
          {"fake", false},
          {"position_x", 0.0},
          {"size", 1.0},
          {"speed", speed},
          {"visible_time", 999999.0},
          {"offset_y", 0.0}};
}

// A line whose one layer holds the given channel lists (speed 10 when none is given).
inline json line(json layer = json::object(), json extra = json::object()) {
  if (!layer.contains("speed")) layer["speed"] = {ev(0, 1, 10, 10)};
  json l = {{"name", "L"}, {"group", "Default"}, {"texture", "line.png"}, {"parent", -1},
            {"order", 0},  {"cover", false},     {"ui_link", ""},         {"events", {layer}}};
  for (auto& [k, v] : extra.items()) l[k] = v;
  return l;
}

inline json chart(json lines,
                  json bpm = json::array({json::array({json::array({0, 0, 1}), 60.0})})) {
  return {{"version", "0.9"}, {"bpm_list", bpm}, {"lines_list", lines}};
}

}  // namespace fixture
