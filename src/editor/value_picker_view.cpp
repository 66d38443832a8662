/*
 * Draws the open value picker as two ImGui windows: a transparent one covering the preview, where
 * drags pick the value, and a small one holding the controls. The ValuePicker owns the state. Each
 * frame it is advanced first, then the widgets are set from it, and their callbacks send the
 * user's choices back to it.
 */
#include "editor/value_picker_view.h"

#include "platform/fonts.h"
#include "shell/ui.h"
#include "shell/widgets_draw.h"

namespace editor::ui {

namespace ui = shell::ui;

namespace {
const bool kTexts = platform::fonts::add_display_text(
    "开始值结束值不透明显示真实透明度绕线的位置绕原点预览确定"
    "该事件不能用取值器编辑（只有x、y、alpha、rotate、undivided_speed事件可以）");
}

ValuePickerView::ValuePickerView(ValuePicker& picker) : vp_(picker) {
  tab_.set_texts({"开始值", "结束值"});
  tab_.select = [this](int id) { vp_.change_end(id); };
  alpha_.selections = {"不透明显示", "真实透明度"};
  alpha_.changed = [this](int v) { vp_.change_alpha(v); };
  centre_.selections = {"绕线的位置", "绕原点"};
  centre_.changed = [this](int v) { vp_.change_point(v); };
  alpha_.set_current_select(vp_.alpha_choice);
  centre_.set_current_select(vp_.use_line_point);
}

void ValuePickerView::draw(ImVec2 area_pos, ImVec2 area_size, const PreviewPlacement& preview) {
  if (!vp_.is_open) return;
  const float s = ui::scale();
  ImGuiIO& io = ImGui::GetIO();
  // Runs before any widget is set, so the tab, sliders and text below show this frame's state.
  vp_.frame();
  tab_.set_current_select(vp_.start_end);

  // The drawing area first, under the controls: drags there pick the value.
  ImGui::SetNextWindowPos(area_pos);
  ImGui::SetNextWindowSize(area_size);
  ImGui::SetNextWindowBgAlpha(0);
  // Without NoBringToFrontOnFocus, a press on this area would raise it above the controls window
  // and cover the buttons.
  ImGui::Begin("##value_area", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
  ImGui::SetCursorScreenPos(area_pos);
  // Fills the window so that a drag counts only if it began here; one begun on the controls leaves
  // this item inactive.
  ImGui::InvisibleButton("##pick", area_size);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The pointer is converted to preview units, while the mouse delta stays in screen pixels and
  // goes with the area's size in the same pixels.
  Vec2 pointer = preview.to_preview({io.MousePos.x, io.MousePos.y});
  // A finger drags; a mouse must hold its button too, or every hover would change the value.
  if (ImGui::IsItemActive() && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0))
    vp_.update_value({io.MouseDelta.x, io.MouseDelta.y}, pointer, area_size.x, area_size.y);
  if (vp_.centre_visible) {
    // The centre is kept in preview units, so it must be converted before drawing; the line then
    // joins it to the mouse.
    Vec2 c = preview.to_screen(vp_.rotate_point);
    ImVec2 cs(static_cast<float>(c.x), static_cast<float>(c.y));
    dl->AddCircle(cs, 12 * s, IM_COL32(255, 210, 80, 255), 24, 3 * s);
    dl->AddLine(cs, io.MousePos, IM_COL32(255, 210, 80, 200), 2 * s);
  }
  ImGui::End();

  ImGui::SetNextWindowPos(ImVec2(area_pos.x + 12 * s, area_pos.y + 12 * s));
  ImGui::SetNextWindowBgAlpha(0.8f);
  ImGui::Begin("##value_picker", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  ui::select_tab("start_end", tab_, 140 * s);
  for (ValuePicker::Slider* sl : {&vp_.start_slider, &vp_.end_slider}) {
    if (!sl->visible) continue;
    // The slider edits a copy. The picker learns of a new value only through value_changed, and
    // the next frame reads back whatever it kept.
    double v = sl->value;
    ImGui::SetNextItemWidth(420 * s);
    double lo = sl->lower, hi = sl->upper;
    if (ImGui::SliderScalar(sl == &vp_.start_slider ? "##start" : "##end", ImGuiDataType_Double, &v,
                            &lo, &hi, "%g"))
      vp_.value_changed(v);
    ui::record(sl == &vp_.start_slider ? "start_slider" : "end_slider");
  }
  ImGui::TextUnformatted(vp_.text.c_str());
  {
    ImGui::BeginDisabled(!vp_.alpha_choice_enabled);
    // The picker can change this choice by itself, so the button follows it here, and is set only
    // when the two differ.
    if (alpha_.current_select() != vp_.alpha_choice) alpha_.set_current_select(vp_.alpha_choice);
    ui::select_button("no_alpha_button", alpha_, 200 * s);
    ImGui::EndDisabled();
  }
  ImGui::SameLine();
  {
    ImGui::BeginDisabled(!vp_.point_choice_enabled);
    if (centre_.current_select() != vp_.use_line_point)
      centre_.set_current_select(vp_.use_line_point);
    ui::select_button("use_line_point", centre_, 200 * s);
    ImGui::EndDisabled();
  }
  if (ui::button("预览", 140 * s)) vp_.perview();
  ImGui::SameLine();
  if (ui::button("确定", 140 * s)) vp_.ok();
  ImGui::End();
}

}  // namespace editor::ui
