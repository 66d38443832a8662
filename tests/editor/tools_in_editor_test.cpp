// The property panel and the four tools it places, driven headless through the real editor opened
// from the library's 编辑: fields typed in, the ease picker's Bézier handle dragged, the time
// input stepped, the value picker dragged over the preview, a path recorded and generated.
// With ORVALITH_TOOL_SHOTS set to a folder, each run leaves its screenshot there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "editor/model/actions.h"
#include "editor/panel_right_view.h"
#include "editor/property_panel_view.h"
#include "editor_gui.h"

namespace fs = std::filesystem;
using core::Channel;

namespace {

struct ToolsInEditor : ::testing::Test, efix::EditorApp {
  editor::EditorScreen* ed = nullptr;
  // The window: a desktop's by default, a phone's held sideways in the phone suite.
  hfix::Window window;

  void SetUp() override {
    // Messages fade quickly, so they stand over no control for long.
    window.settings = [] { Option.set_value("general", "debug_info_fade_time", 0.5); };
    ASSERT_TRUE(start_at_library(window));
    ed = open_from_library();
    ASSERT_NE(ed, nullptr);
  }
  // Scrolls the right panel until the control stands inside it.
  bool reveal(const std::string& label) {
    const play::Rect& p = ed->layout().right_panel;
    for (int i = 0; i < 60; ++i) {
      const auto& r = shell::ui::rects(label);
      const bool below = r.empty() || r[0].y1 > p.y + p.h - 8;
      if (!below && r[0].y0 >= p.y + 60) return true;
      drive.move(float(p.cx()), float(p.cy()));
      drive.wheel(below ? -1.f : 1.f);
      drive.flush();
      drive.frames(1);
    }
    ADD_FAILURE() << "cannot scroll to " << label;
    return false;
  }
  void shot(const char* name) {
    DebugLayer.reset();  // the picture shows the tool, not the messages of the way there
    drive.frames(2);
    HeadlessApp::shot("ORVALITH_TOOL_SHOTS", name);
  }
  editor::PropertyPanel& panel() { return ed->panel_right().editor(); }
  core::JudgeLine& line0() { return *ed->preview().scene().lines_list[0]; }
  core::EventManager& channel(Channel c) { return *line0().layer(0)->channel(c); }
  void select_event(const core::EventPtr& e) {
    ed->state().clear_event_selection();
    ed->state().select_events({e});
    drive.frames(2);
  }
};

TEST_F(ToolsInEditor, NoteFieldsTypedAndTheInvalidBox) {
  core::NotePtr n = line0().notes[2];
  ed->state().select_notes({n});
  drive.frames(2);
  ASSERT_EQ(panel().model().section(), editor::PropertyPanelModel::notes);
  ASSERT_EQ(panel().model().note_editor.shown(), 0);
  ASSERT_TRUE(reveal("x field"));
  ASSERT_TRUE(type_into("x field", "-240"));
  EXPECT_EQ(n->position_x, -240);
  // No usable number: the old value stays, with the reason (the field takes no letters).
  ASSERT_TRUE(reveal("size field"));
  ASSERT_TRUE(type_into("size field", "1e999"));
  EXPECT_EQ(n->size, 1.0);
  EXPECT_EQ(DebugLayer.all[0].text, "「1e999」不是有限的数字，已恢复为1");
  ASSERT_TRUE(type_into("size field", "500"));
  EXPECT_EQ(n->size, 1.0);
  EXPECT_EQ(DebugLayer.all[0].text, "「500」超出范围（0 到 100），已恢复为1");
  ASSERT_TRUE(type_into("size field", "1.5"));
  EXPECT_EQ(n->size, 1.5);
  EXPECT_EQ(::UndoRedoManager.size(), 0u);
  shot("tool_property_note.png");
  ed->state().select_notes({line0().notes[3]});
  drive.frames(2);
  EXPECT_EQ(panel().model().note_editor.shown(), -1);
  EXPECT_EQ(panel().model().note_editor.invalid_label(), "不可用");
}

TEST_F(ToolsInEditor, EasePickerAndTimeInputInTheEventEditor) {
  core::EventPtr e = channel(Channel::x).list.back();  // free time after it
  select_event(e);
  ASSERT_EQ(panel().model().section(), editor::PropertyPanelModel::events);
  ASSERT_TRUE(reveal("##mode"));
  ASSERT_TRUE(tap("##mode"));
  ASSERT_TRUE(tap("贝塞尔曲线"));
  EXPECT_EQ(e->easing_mode, 1);
  ASSERT_TRUE(reveal("bezier_cp1"));
  const auto& h = shell::ui::rects("bezier_cp1");
  ASSERT_FALSE(h.empty());
  drive.drag(h[0].cx(), h[0].cy(), h[0].cx() + 60, h[0].cy() - 90, 8);
  drive.flush();
  drive.frames(2);
  EXPECT_GT(e->bezier_points()[1], 0.2);
  shot("tool_ease_picker.png");

  // One beat later at the end, shown in the field.
  const double end = e->end_time_second;
  ASSERT_TRUE(reveal(">>##e"));
  ASSERT_TRUE(tap(">>##e"));
  EXPECT_GT(e->end_time_second, end);
  EXPECT_EQ(panel().model().event_sub().time_picker.end_text,
            core::Tools::array_beat_to_string(e->end_time));
  EXPECT_EQ(::UndoRedoManager.size(), 0u);
}

// In the narrow right panel the time rows wrap, and their ... buttons stay inside it: the menus
// that take the neighbour's end or start are reached and applied.
TEST_F(ToolsInEditor, TimeInputNeighbourMenusInTheNarrowPanel) {
  const auto& list = channel(Channel::x).list;
  ASSERT_GE(list.size(), 3u);
  core::EventPtr before = list[0], e = list[1], after = list[2];
  select_event(e);
  const play::Rect& p = ed->layout().right_panel;
  struct Case {
    const char* step;
    const char* menu;
    const char* entry;
  };
  // A grid step off the neighbour first, so taking its time is a change.
  for (const Case& c : {Case{">##s", "...##extra_start", "对齐上一事件的结束"},
                        Case{"<##e", "...##extra_end", "对齐下一事件的开始"}}) {
    SCOPED_TRACE(c.menu);
    ASSERT_TRUE(reveal(c.step));
    ASSERT_TRUE(tap(c.step));
    ASSERT_TRUE(reveal(c.menu));
    const shell::ui::Rect* b = control(c.menu);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(b->x0, p.x);
    EXPECT_LE(b->x1, p.x + p.w) << "past the panel's edge";
    ASSERT_TRUE(tap(c.menu));
    drive.frames(2);
    ASSERT_TRUE(tap(c.entry));
    drive.frames(1);
  }
  EXPECT_EQ(e->start_time, before->end_time);
  EXPECT_EQ(e->end_time, after->start_time);
  EXPECT_EQ(panel().model().event_sub().time_picker.start_text,
            core::Tools::array_beat_to_string(before->end_time));
  // Both time rows in the picture.
  ASSERT_TRUE(reveal("start_time field"));
  shot("tool_time_input.png");
}

TEST_F(ToolsInEditor, ValuePickerOverThePreview) {
  core::EventPtr e = channel(Channel::rotate).list[0];
  select_event(e);
  ASSERT_TRUE(reveal("取值器"));
  ASSERT_TRUE(tap("取值器"));
  ASSERT_EQ(panel().tool(), editor::PropertyPanel::Tool::value_picker);
  EXPECT_TRUE(ed->tool_open);
  const play::Rect& r = ed->layout().preview;
  const double before = e->start_value;
  // Straight below the line's position: 90 degrees.
  const core::JudgeLine& l = line0();
  const float cx = float(r.cx() + l.position_x * r.h / 1080);
  const float cy = float(r.cy() + l.position_y * r.h / 1080);
  drive.drag(cx + 40, cy + 40, cx, cy + 200, 10);
  drive.flush();
  drive.frames(2);
  EXPECT_NE(e->start_value, before);
  EXPECT_NEAR(e->start_value, 90, 3);
  shot("tool_value_picker.png");
  ASSERT_TRUE(tap("确定"));
  EXPECT_EQ(panel().tool(), editor::PropertyPanel::Tool::none);
  EXPECT_FALSE(ed->tool_open);
  EXPECT_EQ(panel().model().event_sub().event(), e);
}

TEST_F(ToolsInEditor, PathRecordedAndGenerated) {
  // A free span on line 0 for an x and a y event that start and end together.
  double last = 0;
  for (Channel c : {Channel::x, Channel::y})
    for (const auto& e : channel(c).list) last = std::max(last, e->end_time.beats());
  const int from = static_cast<int>(last) + 2;
  auto make = [&](Channel c) {
    auto e = std::make_shared<core::Event>();
    e->type = c;
    e->set_start_time({from, 0, 1});
    e->set_end_time({from + 4, 0, 1});
    return e;
  };
  core::EventPtr x = make(Channel::x), y = make(Channel::y);
  ASSERT_EQ(ed->road().add_event({x, y}, *line0().layer(0)), 2);
  ed->change_edit_line(0);
  ed->change_edit_event_layer(0);
  ed->state().clear_event_selection();
  ed->state().select_events({x, y});
  drive.frames(2);
  ASSERT_TRUE(reveal("路径录制"));
  ASSERT_TRUE(tap("路径录制"));
  ASSERT_EQ(panel().tool(), editor::PropertyPanel::Tool::path_recorder);
  panel().path_recorder().change_event_num(20);
  // A loop drawn over the preview: the recorder keeps the pointer's path while it is held.
  drive.press(400, 400);
  drive.flush();
  for (int i = 1; i <= 30; ++i) {
    drive.move(400 + 14.f * i, 400 - 8.f * i + 0.4f * i * i);
    drive.flush();
    drive.frames(1);
  }
  drive.release(820, 520);
  drive.flush();
  drive.frames(2);
  ASSERT_EQ(panel().path_recorder().current_state, editor::MousePath::State::FINISHED);
  shot("tool_path_recorder.png");
  const std::size_t xs = channel(Channel::x).list.size();
  ASSERT_TRUE(tap("生成事件"));
  EXPECT_EQ(panel().tool(), editor::PropertyPanel::Tool::none);
  EXPECT_EQ(channel(Channel::x).list.size(), xs - 1 + 20);
  EXPECT_EQ(::UndoRedoManager.get_current_action_name(), "添加事件");
}

struct ToolsInEditorPhone : ToolsInEditor {
  ToolsInEditorPhone() {
    window.width = 2400;
    window.height = 1080;
    window.dpi = 420;
  }
};

TEST_F(ToolsInEditorPhone, EventEditorOnAPhone) {
  core::EventPtr e = channel(Channel::y).list.front();
  select_event(e);
  ASSERT_EQ(panel().model().event_editor.shown(), 0);
  ASSERT_TRUE(reveal("end_time field"));
  ASSERT_TRUE(type_into("end_time field", "1 a 4"));
  EXPECT_EQ(DebugLayer.all[0].text, "时间格式错误：请输入以空格分隔的三个整数，例如 1 2 4");
  EXPECT_EQ(panel().model().event_sub().time_picker.end_text,
            core::Tools::array_beat_to_string(e->end_time));
  shot("tool_property_event_2400x1080.png");
}

}  // namespace
