/*
 * Draws the control states from widgets.h with ImGui and forwards presses and edits to them. Each
 * function opens an id scope, lays out its buttons, and lets the state object decide what the new
 * value is; the drawing code keeps no values itself, apart from the text being typed into a number
 * field. Most items are also passed to record() under a name built from the control's id or label.
 */
#include "shell/widgets_draw.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "shell/ui.h"

namespace shell::ui {

void number_box(const char* id, NumberBox& box, float width, float height) {
  Id scope(id);
  const float bh = height > 0 ? height : button_height();
  float bw = std::min(bh, width * 0.3f);
  float gap = ImGui::GetStyle().ItemSpacing.x;
  // In a narrow row the field still shows five digits: the gaps close up first, then the
  // buttons give way, down to two thirds of their height.
  const float need = ImGui::CalcTextSize("00000").x + 2 * ImGui::GetStyle().FramePadding.x;
  // For example, with width 160, 48 pixel buttons, gaps of 8, scale 1 and a need of 60, the field
  // would get 48. The gaps shrink to 4 and the buttons to 46, which leaves exactly 60. The inner
  // std::min keeps the clamp's lower bound from exceeding its upper one.
  if (width - 2 * bw - 2 * gap < need) {
    gap = std::min(gap, 4 * scale());
    bw = std::clamp((width - 2 * gap - need) / 2, std::min(bw, bh * 0.65f), bw);
  }
  const float field = std::max(1.f, width - 2 * bw - 2 * gap);
  if (ImGui::Button("-", ImVec2(bw, bh))) box.decrement();
  record((std::string(id) + " -").c_str());
  ImGui::SameLine(0, gap);
  // The field edits a copy; the box takes it on submit, so a half-typed number is not applied.
  static std::string editing;
  // One buffer serves all number boxes, since ImGui has one active text field at a time. The id
  // tells whose text it holds, and 0 means nobody's.
  static ImGuiID editing_id = 0;
  ImGuiID me = ImGui::GetID("field");
  std::string text = editing_id == me ? editing : box.text();
  bool enter =
      input_text("##field", &text, nullptr, field,
                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CharsScientific);
  record((std::string(id) + " field").c_str());
  if (ImGui::IsItemActive()) {
    editing = text;
    editing_id = me;
  }
  // Clearing the id makes the next frame read box.text() again, so a refused entry gives way to
  // the old value.
  if (enter || (ImGui::IsItemDeactivated() && editing_id == me)) {
    box.submit(text);
    editing_id = 0;
  }
  ImGui::SameLine(0, gap);
  if (ImGui::Button("+", ImVec2(bw, bh))) box.increment();
  record((std::string(id) + " +").c_str());
}

void value_pick(const char* id, ValuePick& pick, float width) {
  Id scope(id);
  // Built at the first draw, so limits and step set by the owner before then shape the default
  // value.
  if (!pick.built()) pick.build();
  float bw = button_height() * 1.2f;
  float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Five buttons and five gaps share the row with the field: width 500, buttons of 60 and gaps of
  // 8 leave 160.
  float field = width - 5 * bw - 5 * spacing;
  static const char* kSteps[4] = {"--", "-", "+", "++"};
  for (int i = 0; i < 2; ++i) {
    if (ImGui::Button(kSteps[i], ImVec2(bw, button_height()))) pick.step_button(i);
    ImGui::SameLine();
  }
  double v = pick.value();
  ImGui::SetNextItemWidth(field);
  float speed = static_cast<float>(pick.step > 0 ? pick.step : 0.01);
  // DragScalar takes both bounds together, so a side without a limit gets a huge number instead.
  double lo = pick.allow_lesser ? -1e300 : pick.min_value;
  double hi = pick.allow_greater ? 1e300 : pick.max_value;
  if (ImGui::DragScalar("##spin", ImGuiDataType_Double, &v, speed, &lo, &hi, "%g"))
    pick.set_value(v);
  record((std::string(id) + " spin").c_str());
  for (int i = 2; i < 4; ++i) {
    ImGui::SameLine();
    if (ImGui::Button(kSteps[i], ImVec2(bw, button_height()))) pick.step_button(i);
  }
  ImGui::SameLine();
  if (ImGui::Button("...", ImVec2(bw, button_height()))) ImGui::OpenPopup("presets");
  if (ImGui::BeginPopup("presets")) {
    // The order must match ValuePick::Preset, because the index is passed on as the preset.
    static const char* kPresets[5] = {"随机", "默认值", "最大值", "中间值", "最小值"};
    for (int i = 0; i < 5; ++i)
      if (selectable(kPresets[i], false, 200 * scale())) pick.preset(i);
    ImGui::EndPopup();
  }
}

void select_button(const char* id, SelectButton& button, float width) {
  Id scope(id);
  std::string caption =
      button.current_select_string().empty() ? std::string(" ") : button.current_select_string();
  // ImGui does not display what follows "##"; together with the space above, it keeps a button
  // without a text usable.
  caption += "##select";
  if (ImGui::Button(caption.c_str(), ImVec2(width, button_height()))) button.press();
  record(id);
}

bool select_tab(const char* id, SelectTab& tab, float min_width) {
  Id scope(id);
  bool pressed = false;
  const auto& texts = tab.texts();
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    if (i) ImGui::SameLine();
    bool on = tab.pressed(i);
    StyleColor col(ImGuiCol_Button, on ? IM_COL32(250, 234, 182, 230) : IM_COL32(56, 64, 86, 255));
    col.push(ImGuiCol_Text, on ? IM_COL32(20, 20, 30, 255) : IM_COL32(255, 255, 255, 255));
    // The index in the id keeps tabs with the same caption apart.
    Id item(i);
    float w =
        std::max(min_width, ImGui::CalcTextSize(texts[static_cast<std::size_t>(i)].c_str()).x +
                                2 * ImGui::GetStyle().FramePadding.x);
    if (ImGui::Button(texts[static_cast<std::size_t>(i)].c_str(), ImVec2(w, button_height()))) {
      tab.press(i);
      pressed = true;
    }
  }
  return pressed;
}

void visible_button(const char* label, VisibleButton& button) {
  // Multiplied by the current alpha, so the button also follows a fading window: 0.25 inside 0.5
  // gives 0.125.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, button.opacity() * ImGui::GetStyle().Alpha);
  if (ImGui::Button(label, ImVec2(0, button_height()))) button.press();
  ImGui::PopStyleVar();
  record(label);
}

}  // namespace shell::ui
