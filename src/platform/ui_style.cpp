/*
 * Builds a complete ImGui style in a local object and then replaces the global one with it.
 * Because each call starts from ImGui's defaults, a second call with another scale does not
 * multiply the sizes twice.
 */
#include "platform/ui_style.h"

#include <imgui.h>

namespace platform {

void apply_touch_style(float scale) {
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  style.WindowPadding = ImVec2(14, 14);
  style.FramePadding = ImVec2(14, 10);
  style.ItemSpacing = ImVec2(12, 10);
  style.ItemInnerSpacing = ImVec2(10, 8);
  style.TouchExtraPadding = ImVec2(4, 4);
  style.IndentSpacing = 26;
  style.ScrollbarSize = 26;
  style.GrabMinSize = 26;
  style.WindowRounding = 8;
  style.ChildRounding = 6;
  style.FrameRounding = 6;
  style.PopupRounding = 6;
  style.ScrollbarRounding = 10;
  style.GrabRounding = 6;
  style.TabRounding = 6;
  style.WindowBorderSize = 0;
  style.Colors[ImGuiCol_WindowBg] = ImVec4(0.08f, 0.09f, 0.12f, 0.94f);
  style.Colors[ImGuiCol_Button] = ImVec4(0.22f, 0.26f, 0.36f, 1.0f);
  style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.30f, 0.36f, 0.50f, 1.0f);
  style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.98f, 0.92f, 0.71f, 0.85f);  // the gold accent
  style.Colors[ImGuiCol_SliderGrab] = ImVec4(0.98f, 0.92f, 0.71f, 1.0f);
  style.Colors[ImGuiCol_CheckMark] = ImVec4(0.98f, 0.92f, 0.71f, 1.0f);
  // Must come after the sizes above, since it multiplies what they hold: a scale of 1.5 turns the
  // scrollbar's 26 into 39. Colours are not affected.
  style.ScaleAllSizes(scale);
  ImGui::GetStyle() = style;
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigWindowsMoveFromTitleBarOnly = true;  // dragging a list must not move its window
}

}  // namespace platform
