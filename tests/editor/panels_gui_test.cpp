// The editor's panels driven headless through the frame loop by tapping their controls, at a
// desktop size, a phone in landscape and a phone held upright. With ORVALITH_PANEL_SHOTS set to
// a folder, each size leaves its screenshots there (docs/editor/make.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

INSTANTIATE_TEST_SUITE_P(Sizes, PanelsGui,
                         ::testing::Values(Size{1280, 720, 0, "1280x720"},
                                           Size{2400, 1080, 420, "2400x1080"},
                                           Size{1080, 2400, 420, "1080x2400"}),
                         [](const auto& info) { return std::string("s") + info.param.name; });

}  // namespace
