// The editor's panels driven headless through the frame loop by tapping their controls, at a
// desktop size, a phone in landscape and a phone held upright. With ORVALITH_PANEL_SHOTS set to
// a folder, each size leaves its screenshots there (docs/editor/make.sh).
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "editor/line_manager_view.h"
#include "editor/model/batch_copy.h"
#include "editor/panel_bottom_view.h"
#include "editor/panel_left_view.h"
#include "editor/panel_right_view.h"
#include "editor_gui.h"

namespace fs = std::filesystem;

namespace {

struct Size {
  int w, h;
  float dpi;
  const char* name;
};

class PanelsGui : public ::testing::TestWithParam<Size>, protected efix::EditorApp {
 protected:
  editor::EditorScreen* ed = nullptr;

  void SetUp() override {
    const Size& size = GetParam();
    fs::copy(std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart", dir.path / "chart",
             fs::copy_options::recursive);
    clock->song_length = 40;
    ed = start_editor((dir.path / "chart").string(),
                      {.width = size.w, .height = size.h, .dpi = size.dpi});
    ASSERT_NE(ed, nullptr);
    ASSERT_TRUE(ed->opened_workspace());
  }
  // Every recorded control of a label lies inside the window.
  void expect_on_screen(const std::string& label) {
    const auto& rs = shell::ui::rects(label);
    ASSERT_FALSE(rs.empty()) << label;
    const Size& size = GetParam();
    for (const auto& r : rs) {
      EXPECT_GE(r.x0, -0.5f) << label;
      EXPECT_GE(r.y0, -0.5f) << label;
      EXPECT_LE(r.x1, size.w + 0.5f) << label;
      EXPECT_LE(r.y1, size.h + 0.5f) << label;
    }
  }
  void shot(const std::string& what) {
    if (!std::getenv("ORVALITH_PANEL_SHOTS")) return;
    drive.frames(2);
    HeadlessApp::shot("ORVALITH_PANEL_SHOTS", "panels_" + what + "_" + GetParam().name + ".png");
  }
};

TEST_P(PanelsGui, EachPanelOpensAndItsControlsWork) {
  const editor::EditorLayout& L = ed->layout();
  // The timelines stand clear of the side panels and of the bar.
  for (const play::Rect* r : {&L.note_timeline, &L.event_timeline, &L.time_skip}) {
    EXPECT_GE(r->y + r->h, r->y + 50);
    EXPECT_LE(r->y + r->h, L.bar.y + 0.5);
    if (!L.portrait) {
      EXPECT_GE(r->x, L.left_panel.x + L.left_panel.w - 0.5);
      EXPECT_LE(r->x + r->w, L.right_panel.x + 0.5);
    } else {
      EXPECT_LE(r->y + r->h, L.left_panel.y + 0.5);
    }
  }
  for (const char* c : {"保存", "重置", "退出", "编辑##left_tab", "工具##left_tab",
                        "编辑##right_tab", "批量复制##right_tab", "播放", "edit_mode", "隐藏左面板",
                        "清除选择", "复制", "粘贴", "撤销", "重做", "线管理"})
    expect_on_screen(c);
  // The opening tip is shown, and messages keep off the right panel's controls.
  bool tip = false;
  for (const auto& m : DebugLayer.all)
    tip |= m.text == "临时提示：可轻触拖动左右面板，双击重置位置";
  EXPECT_TRUE(tip);
  if (!L.portrait) EXPECT_LE(shell::message_right(), L.right_panel.x + 0.5);
  shot("edit");

  // Layer 4 from its button: extended columns, its own button disabled.
  ASSERT_TRUE(tap("扩展##layer"));
  EXPECT_EQ(ed->state().editing_event_layer, 4);
  EXPECT_TRUE(ed->event_shower().extended());
  EXPECT_FALSE(ed->panel_left().layer_enabled(4));
  ASSERT_TRUE(tap("CurrentLine +"));
  EXPECT_EQ(ed->state().editing_line, 1);
  shot("layer4");
  ASSERT_TRUE(tap("0##layer"));

  ASSERT_TRUE(tap("工具##left_tab"));
  EXPECT_EQ(ed->panel_left().section(), editor::PanelLeft::kTool);
  expect_on_screen("数据");
  shot("tool");
  ASSERT_TRUE(tap("数据"));
  drive.frames(40);
  EXPECT_EQ(ed->popups().size(), 1u);
  shot("statistics");
  ed->popups().clear();
  drive.frames(1);

  // Batch copy in the right panel's second section.
  ASSERT_TRUE(tap("批量复制##right_tab"));
  EXPECT_EQ(ed->panel_right().section(), editor::PanelRight::kMultiple);
  drive.frames(1);
  ASSERT_FALSE(shell::ui::rects("执行").empty()) << "the batch copy panel is drawn";
  shot("multiple");

  // The mode button cycles add, remove, select.
  ASSERT_TRUE(tap("edit_mode"));
  EXPECT_EQ(ed->state().mode, editor::EditMode::remove);
  ASSERT_TRUE(tap("edit_mode"));
  EXPECT_EQ(ed->state().mode, editor::EditMode::select);

  // Hide the left panel: gone after 0.3 s, its controls no longer drawn; and back.
  ASSERT_TRUE(tap("隐藏左面板"));
  drive.frames(20);
  EXPECT_FALSE(ed->panel_left().visible());
  EXPECT_TRUE(shell::ui::rects("保存").empty());
  shot("left_hidden");
  ASSERT_TRUE(tap("显示左面板"));
  drive.frames(20);
  EXPECT_TRUE(ed->panel_left().visible());
  EXPECT_DOUBLE_EQ(ed->panel_left().opacity(), 1);

  // Dragging the handle moves the panel; a double tap puts it back.
  const auto handle = shell::ui::rects("左面板拖动");
  ASSERT_FALSE(handle.empty());
  drive.drag(handle[0].cx(), handle[0].cy(), handle[0].cx() + 60, handle[0].cy() + 40, 10);
  drive.flush();
  drive.frames(1);
  EXPECT_NEAR(ed->panel_left().offset().x, 60, 1);
  EXPECT_NEAR(ed->panel_left().offset().y, 40, 1);
  drive.frames(30);
  const auto moved = shell::ui::rects("左面板拖动");
  ASSERT_FALSE(moved.empty());
  drive.tap(moved[0].cx(), moved[0].cy());
  drive.tap(moved[0].cx(), moved[0].cy());
  drive.flush();
  drive.frames(1);
  EXPECT_FLOAT_EQ(ed->panel_left().offset().x, 0);
  EXPECT_FLOAT_EQ(ed->panel_left().offset().y, 0);

  // Play from the bar and pause again.
  ASSERT_TRUE(tap("播放"));
  EXPECT_TRUE(ed->playing());
  ASSERT_TRUE(tap("暂停"));
  EXPECT_FALSE(ed->playing());
}

// A held grip whose moves the widgets never see (a real window's pointer grab can leave them
// blind): the panel follows the screen's own pointer events, and stays where its grip can be
// reached again.
TEST_P(PanelsGui, HeldGripFollowsTheScreensOwnPointer) {
  const Size& size = GetParam();
  struct Case {
    const char* grip;
    bool left;
    float dx, dy;
  };
  for (const Case& c :
       {Case{"左面板拖动", true, 70, 30}, Case{"右面板拖动", false, -50, 20},
        Case{"左面板拖动", true, -5000, 5000}, Case{"右面板拖动", false, 5000, -5000}}) {
    SCOPED_TRACE(std::string(c.grip) + " by " + std::to_string(c.dx));
    auto offset = [&] { return c.left ? ed->panel_left().offset() : ed->panel_right().offset(); };
    ASSERT_NE(control(c.grip), nullptr);
    const float x0 = control(c.grip)->cx(), y0 = control(c.grip)->cy();
    drive.move(x0, y0);
    drive.frames(1);
    drive.press(x0, y0);
    drive.frames(1);
    ASSERT_TRUE(ed->panel_held());
    for (int i = 1; i <= 5; ++i) {
      platform::PointerEvent e;
      e.type = platform::PointerEvent::Type::Move;
      e.x = x0 + c.dx * float(i) / 5;
      e.y = y0 + c.dy * float(i) / 5;
      e.held = e.gui_captured = true;
      ed->pointer(e);
      drive.frames(1);
    }
    drive.release(x0 + c.dx, y0 + c.dy);
    drive.flush();
    drive.frames(1);
    EXPECT_FALSE(ed->panel_held());
    const bool far = std::abs(c.dx) > 1000;
    if (!far) {
      EXPECT_FLOAT_EQ(offset().x, c.dx);
      EXPECT_FLOAT_EQ(offset().y, c.dy);
    }
    // Kept on screen: part of the grip stays inside the window, and its double tap resets.
    ASSERT_NE(control(c.grip), nullptr);
    const shell::ui::Rect moved = *control(c.grip);  // the list is drawn again each frame
    const float vx0 = std::max(moved.x0, 0.f), vx1 = std::min(moved.x1, float(size.w));
    EXPECT_GE(vx1 - vx0, 30) << "too little of the grip is left to take";
    EXPECT_GE(moved.y0, -0.5f);
    EXPECT_LE(moved.y1, size.h + 0.5f);
    if (far) EXPECT_NE(offset().x, 0);
    drive.frames(30);
    const float tx = (vx0 + vx1) / 2;
    drive.tap(tx, moved.cy());
    drive.tap(tx, moved.cy());
    drive.flush();
    drive.frames(1);
    EXPECT_FLOAT_EQ(offset().x, 0);
    EXPECT_FLOAT_EQ(offset().y, 0);
    drive.frames(30);
  }
}

// Every control of the left panel can be reached, the last of each section too, by dragging its
// body (a phone held upright shows only part of a section), and the drag presses nothing.
TEST_P(PanelsGui, LastControlOfEachSectionCanBeReachedAndUsed) {
  // Drags the body up from the control `from` until `target` stands inside the body.
  auto scroll_to = [&](const char* target, const char* from) {
    for (int i = 0; i < 20; ++i) {
      if (!control("left body") || !control(from)) return false;
      const shell::ui::Rect body = *control("left body"), f = *control(from);
      const auto& t = shell::ui::rects(target);
      if (!t.empty() && t[0].y0 >= body.y0 - 0.5f && t[0].y1 <= body.y1 + 0.5f) return true;
      const float lift = std::min(f.cy() - body.y0, body.y1 - body.y0) * 0.6f;
      drive.drag(f.cx(), f.cy(), f.cx(), f.cy() - lift, 8);
      drive.flush();
      drive.frames(30);
    }
    ADD_FAILURE() << "cannot scroll to " << target;
    return false;
  };
  const std::size_t lines = ed->preview().scene().lines_list.size();
  ed->panel_left().time_field = "7";
  ASSERT_TRUE(scroll_to("跳转", "线管理"));
  EXPECT_FALSE(ed->line_manager().is_open()) << "the drag pressed the button it started on";
  ASSERT_TRUE(tap("跳转"));
  EXPECT_DOUBLE_EQ(Game.current_time, 7);

  ASSERT_TRUE(tap("工具##left_tab"));
  ASSERT_TRUE(scroll_to("数据", "line_id"));
  ASSERT_TRUE(tap("数据"));
  drive.frames(40);
  EXPECT_EQ(ed->popups().size(), 1u);
  EXPECT_EQ(ed->preview().scene().lines_list.size(), lines);
  ed->popups().clear();
  drive.frames(1);

  // The number fields beside their labels have room for five digits.
  ASSERT_TRUE(tap("编辑##left_tab"));
  drive.frames(1);
  const float digits = ImGui::CalcTextSize("00000").x;
  for (const char* f : {"CurrentLine field", "HLineNumber field", "VLineNumber field"}) {
    const shell::ui::Rect* r = control(f);
    ASSERT_NE(r, nullptr);
    EXPECT_GE(r->x1 - r->x0, digits) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PanelsGui,
                         ::testing::Values(Size{1280, 720, 0, "1280x720"},
                                           Size{2400, 1080, 420, "2400x1080"},
                                           Size{1080, 2400, 420, "1080x2400"}),
                         [](const auto& info) { return std::string("s") + info.param.name; });

}  // namespace
