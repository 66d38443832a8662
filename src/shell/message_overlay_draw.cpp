#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "shell/message_overlay.h"
#include "shell/ui.h"

namespace shell {

// Each panel is drawn in front of everything; a small window over its text takes a tap there,
// which dismisses the message and never reaches the control underneath.
bool draw_message_overlay(MessageOverlay& overlay, double dt) {
  const float s = ui::scale();
  const float width = 460 * s, pad = 12 * s, bar_h = 6 * s;
  overlay.update(dt, [&](const std::string& text, float* w, float* h) {
    std::string wrapped = ui::wrap(text, width - 2 * pad);
    *w = width;
    *h = ImGui::CalcTextSize(wrapped.c_str()).y + 3 * pad + bar_h;
  });
  ImGuiIO& io = ImGui::GetIO();
  ImVec2 origin(
      message_right() >= 0 ? std::min(message_right(), io.DisplaySize.x) : io.DisplaySize.x,
      message_top());
  bool taken = false;
  std::uint64_t pressed = 0;
  for (const auto& p : overlay.panels()) {
    ImVec2 a(origin.x + static_cast<float>(p.x.value), origin.y + static_cast<float>(p.y.value));
    // On the left the same motion mirrored: resting 5 from the edge, leaving to the left.
    if (message_left()) a.x = -static_cast<float>(p.x.value) - p.width;
    if (a.x >= io.DisplaySize.x || a.x + p.width <= 0 || a.y + p.height <= 0) continue;
    ImVec2 b(a.x + p.width, a.y + p.height);
    ImU32 col = IM_COL32((p.color >> 16) & 255, (p.color >> 8) & 255, p.color & 255, 255);
    std::string wrapped = ui::wrap(p.text, width - 2 * pad);
    // Drawn above every window; only the text itself takes taps, so the controls around a
    // short message stay usable.
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    // Panels come out from under the container's top edge (the library's tab row stays clear).
    // A container that ends left of the window's edge keeps its panels on its own side.
    dl->PushClipRect(
        ImVec2(0, origin.y),
        ImVec2(message_left() ? io.DisplaySize.x : origin.x + 5 * s, io.DisplaySize.y));
    dl->AddRectFilled(a, b, IM_COL32(20, 22, 30, 225), 8 * s);
    dl->AddRect(a, b, IM_COL32(255, 255, 255, 40), 8 * s);
    dl->AddText(ImVec2(a.x + pad, a.y + pad), col, wrapped.c_str());
    ImVec2 ba(a.x + pad, b.y - pad - bar_h), bb(b.x - pad, b.y - pad);
    dl->AddRectFilled(ba, bb, IM_COL32(255, 255, 255, 40), bar_h / 2);
    float fill = static_cast<float>(p.bar / 100.0);
    if (fill > 0) dl->AddRectFilled(ba, ImVec2(ba.x + (bb.x - ba.x) * fill, bb.y), col, bar_h / 2);
    dl->PopClipRect();
    if (a.y < origin.y) continue;  // still coming out: takes no taps meant for what is above

    ImVec2 ts = ImGui::CalcTextSize(wrapped.c_str());
    ImGui::SetNextWindowPos(ImVec2(a.x + pad / 2, a.y + pad / 2));
    ImGui::SetNextWindowSize(ImVec2(ts.x + pad, ts.y + pad));
    ui::StyleVar pad0(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    std::string name = "##message" + std::to_string(p.serial);
    ImGui::Begin(name.c_str(), nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                     ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImGui::InvisibleButton("panel", ImVec2(ts.x + pad, ts.y + pad));
    if (!p.pressed &&
        (ImGui::IsItemClicked() || (ImGui::IsItemHovered() && ImGui::IsMouseReleased(0))))
      pressed = p.serial;
    ImGui::End();
  }
  if (pressed) taken = overlay.press_serial(pressed);
  return taken;
}

}  // namespace shell
