#include "editor/time_input_view.h"

#include <imgui.h>

#include <algorithm>

#include "platform/fonts.h"
#include "shell/ui.h"

namespace editor::ui {

namespace ui = shell::ui;

namespace {
const bool kTexts = platform::fonts::add_display_text(
    "对齐上一事件的结束对齐下一事件的开始时间格式错误：请输入以空格分隔的三个整数，例如");
}

void TimeInputView::draw(const char* id, float width) {
  ui::Id scope(id);
  row(true, width);
  if (input_.end_row_visible()) row(false, width);
}

void TimeInputView::row(bool start, float width) {
  ui::Id scope(start ? "start" : "end");
  const float bw = ui::button_height();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const bool extra = input_.extra_visible();
  float field = width - 4 * (bw + gap) - (extra ? bw + gap : 0);
  // A narrow panel (a phone's) gives the field its own row and puts the buttons under it.
  const bool wrap = field < width * 0.4f;
  // Under the field the four buttons and the extra menu's share its width.
  const int buttons = extra ? 5 : 4;
  const float step_w =
      wrap ? std::min(bw, (width - float(buttons - 1) * gap) / float(buttons)) : bw;
  if (wrap) field = width;
  int me = start ? 0 : 1;
  std::string& shown = start ? input_.start_text : input_.end_text;
  // The field edits a copy; the input reads both fields once, on Enter or when focus leaves.
  std::string text = editing_ == me ? copy_ : shown;
  bool enter = ui::input_text(start ? "##start_time" : "##end_time", &text, nullptr, field,
                              ImGuiInputTextFlags_EnterReturnsTrue);
  ui::record(start ? "start_time field" : "end_time field");
  if (ImGui::IsItemActivated()) {
    editing_ = me;
    start ? input_.start_time_enter(true) : input_.end_time_enter(true);
  }
  if (ImGui::IsItemActive() && editing_ == me) copy_ = text;
  if (editing_ == me && (enter || ImGui::IsItemDeactivated())) {
    editing_ = -1;
    shown = text;
    start ? input_.start_time_enter(false) : input_.end_time_enter(false);
  }
  struct Step {
    const char* label;
    bool add;
    int step;
  };
  // Grid steps inside, beats outside: < and > move by one grid step, << and >> by one beat.
  static const Step kSteps[4] = {
      {"<<", false, 1}, {"<", false, 0}, {">", true, 0}, {">>", true, 1}};
  bool first = true;
  for (const Step& st : kSteps) {
    if (!wrap || !first) ImGui::SameLine();
    first = false;
    std::string label = std::string(st.label) + (start ? "##s" : "##e");
    if (ImGui::Button(label.c_str(), ImVec2(step_w, bw)))
      input_.change_time(start, st.add, st.step);
    ui::record(label.c_str());
  }
  if (extra) {
    ImGui::SameLine();
    std::string label = std::string("...") + (start ? "##extra_start" : "##extra_end");
    if (ImGui::Button(label.c_str(), ImVec2(step_w, bw))) ImGui::OpenPopup("extra");
    ui::record(label.c_str());
    if (ImGui::BeginPopup("extra")) {
      const char* item = start ? "对齐上一事件的结束" : "对齐下一事件的开始";
      if (ui::selectable(item, false, 320 * ui::scale()))
        start ? input_.extra_start(0) : input_.extra_end(0);
      ImGui::EndPopup();
    }
  }
}

}  // namespace editor::ui
