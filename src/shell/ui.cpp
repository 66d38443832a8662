#include "shell/ui.h"

#include <imgui_internal.h>

#include <cfloat>
#include <cstdint>
#include <map>

namespace shell::ui {

namespace {
float g_scale = 1.f;
// Filled while a frame draws; read between frames, it holds the frame just finished.
std::map<std::string, std::vector<Rect>> g_rects;

int resize_callback(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(data->UserData);
    s->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = s->data();
  }
  return 0;
}
}  // namespace

float scale() { return g_scale; }
void set_scale(float s) { g_scale = s > 0 ? s : 1.f; }

ImU32 rgb(std::uint32_t c, float alpha) {
  return IM_COL32((c >> 16) & 255, (c >> 8) & 255, c & 255, static_cast<int>(alpha * 255));
}

bool button(const char* label, float width) {
  bool pressed = ImGui::Button(label, ImVec2(width, button_height()));
  record(label);
  return pressed;
}

bool selectable(const char* label, bool selected, float width) {
  bool pressed = ImGui::Selectable(label, selected, 0, ImVec2(width, button_height()));
  record(label);
  return pressed;
}

std::string wrap(const std::string& text, float width, float font_size) {
  ImFont* font = ImGui::GetFont();
  if (font_size <= 0) font_size = ImGui::GetFontSize();
  float k = font_size / font->FontSize;
  std::string out;
  out.reserve(text.size() + 16);
  float line_w = 0;
  std::size_t line_start = 0;                  // in out
  std::size_t last_space = std::string::npos;  // in out, within this line
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    if (c == '\n') {
      out.push_back('\n');
      line_start = out.size();
      line_w = 0;
      last_space = std::string::npos;
      p += n;
      continue;
    }
    float adv = font->GetCharAdvance(static_cast<ImWchar>(c)) * k;
    if (line_w + adv > width && out.size() > line_start) {
      bool ascii = c < 0x80 && c != ' ';
      if (ascii && last_space != std::string::npos && last_space > line_start) {
        // Latin words stay whole: break at the last space of the line.
        out[last_space] = '\n';
        line_start = last_space + 1;
        line_w = font->CalcTextSizeA(font_size, FLT_MAX, 0, out.c_str() + line_start).x;
      } else if (c != ' ') {
        out.push_back('\n');
        line_start = out.size();
        line_w = 0;
      }
      last_space = std::string::npos;
      if (c == ' ') {
        p += n;
        continue;
      }
    }
    if (c == ' ') last_space = out.size();
    out.append(p, static_cast<std::size_t>(n));
    line_w += adv;
    p += n;
  }
  return out;
}

void text_wrapped(const std::string& text) {
  std::string w = wrap(text, ImGui::GetContentRegionAvail().x);
  ImGui::TextUnformatted(w.c_str());
}

bool any_input_this_frame() {
  ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0 || io.MouseWheel != 0 || io.MouseWheelH != 0 ||
      io.InputQueueCharacters.Size > 0)
    return true;
  for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b)
    if (ImGui::IsMouseClicked(b) || ImGui::IsMouseReleased(b)) return true;
  for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k) {
    bool down = io.KeysDown[k], was = io.KeysDownDurationPrev[k] >= 0;
    if (down != was) return true;
  }
  return false;
}

void touch_scroll() {
  ImGuiIO& io = ImGui::GetIO();
  // A drag that started on a control belongs to the control (sliders, fields).
  if (ImGui::IsAnyItemActive() || !ImGui::IsMouseDown(0)) return;
  if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                              ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    return;
  if (io.MouseDelta.y != 0) ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseDelta.y);
}

void record(const char* label) {
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  g_rects[label].push_back(Rect{a.x, a.y, b.x, b.y});
}

const std::vector<Rect>& rects(const std::string& label) {
  static const std::vector<Rect> none;
  auto it = g_rects.find(label);
  return it == g_rects.end() ? none : it->second;
}

void new_frame_rects() { g_rects.clear(); }

void text_colored(std::uint32_t c, const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, rgb(c));
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

bool input_text(const char* label, std::string* text, const char* hint, float width,
                ImGuiInputTextFlags flags) {
  ImGui::SetNextItemWidth(width);
  flags |= ImGuiInputTextFlags_CallbackResize;
  bool changed = hint ? ImGui::InputTextWithHint(label, hint, text->data(), text->capacity() + 1,
                                                 flags, resize_callback, text)
                      : ImGui::InputText(label, text->data(), text->capacity() + 1, flags,
                                         resize_callback, text);
  record(label);
  return changed;
}

void apply_style() {
  ImGuiStyle& st = ImGui::GetStyle();
  ImGui::StyleColorsDark(&st);
  const float s = g_scale;
  st.WindowRounding = 10 * s;
  st.FrameRounding = 8 * s;
  st.GrabRounding = 8 * s;
  st.PopupRounding = 8 * s;
  st.ScrollbarRounding = 8 * s;
  st.FramePadding = ImVec2(14 * s, 12 * s);
  st.ItemSpacing = ImVec2(12 * s, 12 * s);
  st.ItemInnerSpacing = ImVec2(10 * s, 8 * s);
  st.WindowPadding = ImVec2(18 * s, 18 * s);
  st.ScrollbarSize = 22 * s;
  st.WindowBorderSize = 0;
  st.SelectableTextAlign = ImVec2(0.f, 0.5f);
  st.GrabMinSize = 28 * s;
  st.TouchExtraPadding = ImVec2(4 * s, 4 * s);
  ImVec4* c = st.Colors;
  c[ImGuiCol_WindowBg] = ImVec4(0.08f, 0.09f, 0.12f, 1.f);
  c[ImGuiCol_ChildBg] = ImVec4(0.12f, 0.13f, 0.17f, 1.f);
  c[ImGuiCol_PopupBg] = ImVec4(0.12f, 0.13f, 0.17f, 0.98f);
  c[ImGuiCol_Button] = ImVec4(0.22f, 0.25f, 0.34f, 1.f);
  c[ImGuiCol_ButtonHovered] = ImVec4(0.30f, 0.34f, 0.46f, 1.f);
  c[ImGuiCol_ButtonActive] = ImVec4(0.98f, 0.92f, 0.71f, 0.85f);  // gold, as the judge lines
  c[ImGuiCol_FrameBg] = ImVec4(0.16f, 0.18f, 0.24f, 1.f);
  c[ImGuiCol_SliderGrab] = ImVec4(0.98f, 0.92f, 0.71f, 1.f);
  c[ImGuiCol_SliderGrabActive] = ImVec4(1.f, 0.97f, 0.85f, 1.f);
  c[ImGuiCol_CheckMark] = ImVec4(0.98f, 0.92f, 0.71f, 1.f);
  c[ImGuiCol_Header] = ImVec4(0.22f, 0.25f, 0.34f, 1.f);
  c[ImGuiCol_HeaderHovered] = ImVec4(0.30f, 0.34f, 0.46f, 1.f);
  c[ImGuiCol_HeaderActive] = ImVec4(0.40f, 0.44f, 0.56f, 1.f);
}

}  // namespace shell::ui
