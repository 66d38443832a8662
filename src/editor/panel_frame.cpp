/*
 * Supplies the shared pieces from which the editor's floating panels are drawn. begin_panel()
 * opens a window at its home rectangle plus a drag offset, and end_panel() must close it.
 * drag_handle() passes presses to the button behind that offset, while drag_low() and drag_high()
 * work out how far the offset may go. Nothing is stored here: callers keep the offsets and the
 * chosen tab.
 */
#include "editor/panel_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "shell/ui.h"

namespace editor::ui {

// Three quarters of a button, but not below the touch minimum: 44 and 64 give 48, while 44 and 50
// give 44.
float row_height() { return std::max(shell::ui::touch_min(), shell::ui::button_height() * 0.75f); }

bool drag_handle(const char* id, shell::MoveButton& handle, float width, double now) {
  const float s = shell::ui::scale();
  const float h = std::max(22 * s, shell::ui::touch_min() * 0.5f);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton(id, ImVec2(width, h));
  shell::ui::record(id);
  // True just in the frame the press begins, so holding the handle does not repeat the tap.
  const bool pressed = ImGui::IsItemActivated();
  if (pressed) handle.tap(now);
  const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float cx = a.x + width / 2, cy = a.y + h / 2;
  const ImU32 c = hot ? IM_COL32(250, 234, 182, 255) : IM_COL32(250, 234, 182, 150);
  // Three short bars: the usual mark of something that can be dragged.
  for (int i = -1; i <= 1; ++i)
    dl->AddRectFilled(ImVec2(cx - 30 * s, cy + i * 5 * s - 1.5f * s),
                      ImVec2(cx + 30 * s, cy + i * 5 * s + 1.5f * s), c, 1.5f * s);
  return pressed;
}

void scroll_hint() {
  const float max = ImGui::GetScrollMaxY();
  // Nothing to scroll, and the division by max below needs it above zero.
  if (max <= 0.5f) return;
  const ImVec2 a = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  const float s = shell::ui::scale();
  // A body 400 high with 400 more to scroll gets a bar of 200; scrolled to 200, the bar starts 100
  // down.
  const float seen = size.y / (size.y + max);
  const float bar = std::max(24 * s, size.y * seen);
  const float top = a.y + (size.y - bar) * (ImGui::GetScrollY() / max);
  // In the panel's margin beside the body, clear of the controls.
  ImGuiWindow* body = ImGui::GetCurrentWindow();
  // A child window clips its own drawing, so the bar goes into the parent's list to show in the
  // margin. Call this while the scrolling body is the current window.
  ImDrawList* dl = body->ParentWindow ? body->ParentWindow->DrawList : body->DrawList;
  const float pad = ImGui::GetStyle().WindowPadding.x;
  const float x0 = a.x + size.x + std::max(1.f, (pad - 4 * s) / 2), x1 = x0 + 4 * s;
  dl->AddRectFilled(ImVec2(x0, top), ImVec2(x1, top + bar), IM_COL32(250, 234, 182, 150), 2 * s);
}

// Limits are offsets from the home rectangle, not positions. At scale 1, x 20 and width 300 give
// -240, which leaves the right 80 in view; the top stops at the window's upper edge.
shell::MoveButton::Vec drag_low(const play::Rect& r) {
  const float keep = 80 * shell::ui::scale();
  return {float(-r.x - r.w + keep), float(-r.y)};
}

shell::MoveButton::Vec drag_high(const play::Rect& r) {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const float keep = 80 * shell::ui::scale();
  return {float(size.x - r.x - keep), float(size.y - r.y - keep)};
}

// Returns the index pressed in this frame or -1, and leaves changing current to the caller. Three
// tabs in 320 with gaps of 10 are 100 wide each.
int section_tabs(const char* const* names, int count, int current, float width) {
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float tw = (width - gap * float(count - 1)) / float(count), h = row_height();
  int pressed = -1;
  for (int i = 0; i < count; ++i) {
    if (i) ImGui::SameLine();
    const bool on = i == current;
    // The chosen tab stays gold under the finger too.
    const ImU32 bg = on ? IM_COL32(250, 234, 182, 230) : IM_COL32(56, 64, 86, 255);
    shell::ui::StyleColor c(ImGuiCol_Button, bg);
    c.push(ImGuiCol_ButtonHovered, on ? bg : ImGui::GetColorU32(ImGuiCol_ButtonHovered))
        .push(ImGuiCol_ButtonActive, on ? bg : ImGui::GetColorU32(ImGuiCol_ButtonActive))
        .push(ImGuiCol_Text, on ? IM_COL32(20, 20, 30, 255) : IM_COL32(255, 255, 255, 255));
    if (ImGui::Button(names[i], ImVec2(tw, h))) pressed = i;
    shell::ui::record(names[i]);
  }
  return pressed;
}

void begin_panel(const char* id, const play::Rect& r, shell::MoveButton::Vec offset, float alpha) {
  ImGui::SetNextWindowPos(ImVec2(float(r.x) + offset.x, float(r.y) + offset.y));
  ImGui::SetNextWindowSize(ImVec2(float(r.w), float(r.h)));
  ImGui::SetNextWindowBgAlpha(1.f);
  // Pushed before Begin and popped after End in end_panel(), so each call here needs its partner
  // or ImGui's style stack goes out of balance.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, std::clamp(alpha, 0.f, 1.f));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus);
}

void end_panel() {
  ImGui::End();
  ImGui::PopStyleVar();
}

}  // namespace editor::ui
