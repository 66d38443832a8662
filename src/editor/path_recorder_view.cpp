/*
 * Turns the pointer over the drawing area into calls on the recorder and paints what the recorder
 * hands back. draw() sends press, move, leave and release by looking at one invisible button each
 * frame, then draw_path() paints the layers from the raw path up to the running marker. Recorded
 * points are window coordinates, so they are drawn with a zero origin.
 */
#include "editor/path_recorder_view.h"

#include <algorithm>
#include <string>

#include "platform/fonts.h"
#include "shell/ui.h"

namespace editor::ui {

namespace ui = shell::ui;

namespace {
const bool kTexts = platform::fonts::add_display_text(
    "事件数量: 0123456789生成事件返回选择同时起始/结束的X，Y事件各一个以使用");
}

// Applies the recorder's own count through its setter once, so that what depends on the count is
// set before the first drag.
PathRecorderView::PathRecorderView(MousePath& path) : path_(path) {
  slider_ = path_.event_num;
  path_.change_event_num(slider_);
}

namespace {

ImU32 col(const std::array<float, 3>& c, float a = 1) {
  return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], a));
}

ImVec2 at(ImVec2 o, const Vec2& p) {
  return ImVec2(o.x + static_cast<float>(p.x), o.y + static_cast<float>(p.y));
}

void polyline(ImDrawList* dl, ImVec2 o, const std::vector<Vec2>& pts, ImU32 c, float w) {
  // One point makes no line.
  if (pts.size() < 2) return;
  // Straight into the draw list's own buffer: no copy per frame.
  ImVector<ImVec2>& path = dl->_Path;
  // The buffer is filled by index, so it is sized first; PathStroke() empties it again for the
  // next user.
  path.resize(static_cast<int>(pts.size()));
  for (std::size_t i = 0; i < pts.size(); ++i) path[static_cast<int>(i)] = at(o, pts[i]);
  dl->PathStroke(c, ImDrawFlags_None, w);
}

}  // namespace

void PathRecorderView::draw_path(ImDrawList* dl, ImVec2 o, const MousePath& path, double elapsed) {
  MousePath::Drawing d = path.drawing(elapsed);
  // Later layers cover earlier ones; a null pointer means that layer is not to be drawn now.
  if (d.raw) polyline(dl, o, *d.raw, IM_COL32(255, 0, 0, 255), 2);
  if (d.smooth) polyline(dl, o, *d.smooth, IM_COL32(0, 255, 0, 255), 3);
  if (d.speed) {
    const ImU32 c = ImGui::ColorConvertFloat4ToU32(ImVec4(0, 0.8f, 1.0f, 0.7f));
    for (const auto& s : *d.speed) dl->AddLine(at(o, s.a), at(o, s.b), c, s.width);
  }
  if (d.markers) {
    ImFont* font = ImGui::GetFont();
    const float size = 14 * ui::scale();
    for (const auto& m : *d.markers) {
      dl->AddCircleFilled(at(o, m.at), 6, col(m.color), 16);
      ImVec2 ts = font->CalcTextSizeA(size, 1e9f, 0, m.label.c_str());
      ImVec2 c = at(o, m.label_at);
      // Centres the text on its point: a 40 by 14 label at (100, 50) starts at (80, 43).
      dl->AddText(font, size, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), IM_COL32_WHITE,
                  m.label.c_str());
    }
  }
  dl->AddCircleFilled(at(o, d.runner), 5, IM_COL32(255, 255, 255, 230), 12);
}

void PathRecorderView::draw(ImVec2 pos, ImVec2 size) {
  const float s = ui::scale();
  ImGuiIO& io = ImGui::GetIO();
  double now = ImGui::GetTime();
  // Negative means not shown yet. The first frame sets the zero of the runner's clock.
  if (opened_at_ < 0) opened_at_ = now;
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ui::StyleColor bg(ImGuiCol_WindowBg, IM_COL32(10, 10, 20, 150));
  ImGui::Begin(
      "##path_recorder", nullptr,
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  ui::text_colored(0xffffff, path_.event_num_label());
  ImGui::SameLine();
  slider_ = path_.event_num;  // the recorder's count is the one shown
  ImGui::SetNextItemWidth(360 * s);
  if (ImGui::SliderInt("##event_num", &slider_, 1, 1000, "%d")) path_.change_event_num(slider_);
  ui::record("event_num");
  ImGui::SameLine();
  // The callback is tested too, since calling an empty std::function throws.
  if (ui::button("生成事件") && generate) generate();
  ImGui::SameLine();
  if (ui::button("返回") && cancel) cancel();
  ImVec2 area0 = ImGui::GetCursorScreenPos();
  ImVec2 area1(pos.x + size.x, pos.y + size.y);
  ImVec2 area_size(std::max(1.f, area1.x - area0.x), std::max(1.f, area1.y - area0.y));
  // The drawing area: a button that never draws, so the pointer there belongs to the recorder.
  ImGui::InvisibleButton("##draw_area", area_size);
  bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // Positions are the screen's own (the editor screen's) coordinates.
  Vec2 p{io.MousePos.x, io.MousePos.y};
  if (ImGui::IsItemActivated()) path_.press(p, now);
  if (path_.current_state == MousePath::State::RECORDING) {
    // The button stays active while held, even outside its area. Lifting is tested first, so it
    // counts as a release wherever the pointer is; held but outside is a leave.
    if (!ImGui::IsItemActive())
      path_.release(now);
    else if (!hovered)
      path_.leave(now);
    else
      path_.move(p, now);
  }
  draw_path(ImGui::GetWindowDrawList(), ImVec2(0, 0), path_, now - opened_at_);
  ImGui::End();
}

}  // namespace editor::ui
