// The editor's tools drawn headless through the real frame loop, driven by pointer and keys.
// With ORVALITH_TOOL_SHOTS set to a folder, each test leaves a screenshot there.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "../core/model_fixture.h"
#include "core/judge_line.h"
#include "editor/ease_picker_view.h"
#include "editor/path_recorder_view.h"
#include "editor/time_input_view.h"
#include "editor/value_picker_view.h"
#include "platform/headless.h"
#include "shell/ui.h"
#include "support/headless_app.h"

namespace {

class BodyScreen : public platform::Screen {
 public:
  explicit BodyScreen(std::function<void()>& body) : body_(body) {}
  void enter() override {
    shell::ui::set_scale(1.0f);
    shell::ui::apply_style();
  }
  void gui() override {
    shell::ui::new_frame_rects();
    if (body_) body_();
  }

 private:
  std::function<void()>& body_;
};

struct Harness : hfix::HeadlessApp {
  std::function<void()> body;

  Harness() {
    open_window({.ui_scale = 1.0f});
    app.set_screen(std::make_unique<BodyScreen>(body));
  }
  // Begins a plain full-screen window around `fn`.
  void show(std::function<void()> fn) {
    body = [fn = std::move(fn)] {
      ImGuiIO& io = ImGui::GetIO();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(io.DisplaySize);
      ImGui::Begin("##tools", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      fn();
      ImGui::End();
    };
    drive.frames(2);
  }
  const shell::ui::Rect& rect(const std::string& label, std::size_t n = 0) {
    static shell::ui::Rect none{};
    const shell::ui::Rect* r = control(label, n);
    return r ? *r : none;
  }
  void drag(float x0, float y0, float x1, float y1) {
    drive.drag(x0, y0, x1, y1, 10);
    drive.flush();
    drive.frames(1);
  }
  void shot(const char* name) { HeadlessApp::shot("ORVALITH_TOOL_SHOTS", name); }
};

}  // namespace

TEST(ToolsGui, EasePickerHandlesAndNumber) {
  Harness h;
  editor::EasePicker number, bezier;
  number.load_button_index(24);  // easeOutBack overshoots
  bezier.mode_changed(1);
  editor::ui::EasePickerView nv(number), bv(bezier);
  h.show([&] {
    ImGui::BeginGroup();
    nv.draw("number", 360);
    ImGui::EndGroup();
    ImGui::SameLine(0, 60);
    ImGui::BeginGroup();
    bv.draw("bezier", 360);
    ImGui::EndGroup();
  });
  EXPECT_GT(number.view_shift(), 0);
  // The number box's + button: the next ease, kind and direction shown with it.
  h.tap("easing_type +");
  EXPECT_EQ(number.easing_type(), 25);
  EXPECT_EQ(core::ease_directions[number.direction()], "InOut");
  // The first handle dragged far past the view's top-left corner stays on it.
  const auto& cp1 = h.rect("bezier_cp1");
  h.drag(cp1.cx(), cp1.cy(), cp1.cx() - 500, cp1.cy() - 900);
  EXPECT_EQ(bezier.bezier_points()[0], 0);
  EXPECT_EQ(bezier.bezier_points()[1], 1);
  const auto& cp2 = h.rect("bezier_cp2");
  h.drag(cp2.cx(), cp2.cy(), cp2.cx() - 180, cp2.cy() + 90);
  EXPECT_EQ(bezier.bezier_points()[2], 0.5);
  EXPECT_EQ(bezier.bezier_points()[3], 0.75);
  h.shot("tool_ease_picker_harness.png");
}

TEST(ToolsGui, TimeInputStepsTypesAndTakesNeighbours) {
  Harness h;
  editor::TimeValueInput range, single;
  range.set_time({1, 0, 1}, {2, 0, 1});
  range.set_show_extra(false);
  auto next = std::make_shared<core::Event>();
  next->set_start_time({3, 1, 2});
  range.next = next;
  single.set_single_time_mode(true);
  single.set_time({4, 0, 1}, {4, 0, 1});
  int changes = 0;
  range.changed = [&] { ++changes; };
  editor::ui::TimeInputView rv(range), sv(single);
  h.show([&] {
    rv.draw("range", 640);
    ImGui::Spacing();
    sv.draw("single", 640);
  });
  h.tap("<##s");
  EXPECT_EQ(range.start_time(), (core::BeatTime{0, 3, 4}));
  h.tap("<<##e");
  EXPECT_EQ(range.end_time(), (core::BeatTime{1, 0, 1}));
  h.tap("<<##e");  // before the start: refused
  EXPECT_EQ(range.end_time(), (core::BeatTime{1, 0, 1}));
  EXPECT_EQ(changes, 2);
  // Typed past the end: the two change places.
  h.type_into("##start_time", "5 0 1");
  EXPECT_EQ(range.start_time(), (core::BeatTime{1, 0, 1}));
  EXPECT_EQ(range.end_time(), (core::BeatTime{5, 0, 1}));
  EXPECT_EQ(changes, 3);
  // The end's extra menu: the next event's start.
  h.tap("...##extra_end");
  h.tap("对齐下一事件的开始");
  EXPECT_EQ(range.end_time(), (core::BeatTime{3, 1, 2}));
  EXPECT_EQ(changes, 4);
  // One time: one row, both times move together.
  EXPECT_EQ(shell::ui::rects("##end_time").size(), 1u);
  h.tap(">>##s", 1);
  EXPECT_EQ(single.start_time(), (core::BeatTime{5, 0, 1}));
  EXPECT_EQ(single.end_time(), (core::BeatTime{5, 0, 1}));
  h.shot("tool_time_input_harness.png");
}

TEST(ToolsGui, PathRecorderDrawsAndSmooths) {
  Harness h;
  editor::MousePath path;
  editor::ui::PathRecorderView view(path);
  int generated = 0;
  view.generate = [&] { ++generated; };
  h.body = [&] { view.draw(ImVec2(0, 0), ImGui::GetIO().DisplaySize); };
  h.drive.frames(2);
  // A slow arc, then a fast straight stroke.
  auto step = [&](float x, float y) {
    h.drive.move(x, y);
    h.drive.flush();
    h.drive.frames(1);
  };
  step(200, 500);
  h.drive.press(200, 500);
  h.drive.flush();
  h.drive.frames(1);
  for (int i = 1; i <= 40; ++i) {
    double a = i / 40.0 * 3.14159;
    step(static_cast<float>(400 - 200 * std::cos(a)), static_cast<float>(500 - 200 * std::sin(a)));
  }
  for (int i = 1; i <= 5; ++i) step(600 + i * 100.0f, 500 - i * 40.0f);
  h.drive.release(1100, 300);
  h.drive.flush();
  h.drive.frames(20);
  ASSERT_EQ(path.current_state, editor::MousePath::State::FINISHED);
  EXPECT_EQ(path.smooth_points.size(), 101u);
  EXPECT_NEAR(path.smooth_points.front().x, 200, 1e-6);
  EXPECT_NEAR(path.smooth_points.back().x, 1100, 1e-6);
  // The arc took most of the time: half-way in time is still on the arc.
  EXPECT_LT(path.get_position_at(0.5).x, 600);
  h.tap("生成事件");
  EXPECT_EQ(generated, 1);
  h.shot("tool_path_recorder_harness.png");
}

TEST(ToolsGui, ValuePickerDragsAPairOverThePreview) {
  Harness h;
  Game.reset();
  Game.bpm_list = {{{0, 0, 1}, 60.0}};
  core::JudgeLine line(0);
  line.make_layers(1);
  auto make = [&](core::Channel c) {
    auto e = std::make_shared<core::Event>();
    e->set_start_time({1, 0, 1});
    e->set_end_time({2, 0, 1});
    line.layer(0)->add_event(e, c);
    return e;
  };
  auto x = make(core::Channel::x), y = make(core::Channel::y);
  editor::ValuePicker vp;
  vp.line = &line;
  vp.layer = line.layer(0);
  vp.event = x;
  ASSERT_TRUE(vp.load_event());
  // A 16:9 game area of 960 by 540 pixels: preview units are 1080 to its height.
  const ImVec2 pos(160, 90), size(960, 540);
  editor::PreviewPlacement preview{{pos.x + size.x / 2, pos.y + size.y / 2}, size.y / 1080.0};
  editor::ui::ValuePickerView view(vp);
  h.body = [&] {
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    bg->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), IM_COL32(20, 22, 34, 255));
    line.update(Game.current_time, 1.0);
    editor::Vec2 c = preview.to_screen({line.position_x, line.position_y});
    bg->AddLine(ImVec2(static_cast<float>(c.x) - 200, static_cast<float>(c.y)),
                ImVec2(static_cast<float>(c.x) + 200, static_cast<float>(c.y)),
                IM_COL32(250, 234, 182, 255), 6);
    view.draw(pos, size, preview);
  };
  h.drive.frames(2);
  // From the centre to a quarter of the way right and up: the line follows the finger.
  h.drive.move(640, 360);
  h.drive.flush();
  h.drive.frames(1);
  h.drag(640, 360, 960, 180);
  EXPECT_DOUBLE_EQ(x->start_value, 640);
  EXPECT_DOUBLE_EQ(y->start_value, 360);
  line.update(Game.current_time, 1.0);
  editor::Vec2 on_screen = preview.to_screen({line.position_x, line.position_y});
  EXPECT_NEAR(on_screen.x, 960, 1e-6);
  EXPECT_NEAR(on_screen.y, 180, 1e-6);
  h.shot("tool_value_picker_harness.png");
  h.tap("确定");
  EXPECT_FALSE(vp.is_open);
  Game.reset();
}
