#include "shell/ui.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "platform/fonts.h"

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

namespace {
float g_touch_min = 0;
}
float touch_min() { return g_touch_min; }
void set_touch_min(float px) { g_touch_min = std::max(0.f, px); }

TextScale::TextScale(float k) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  saved_ = w->FontWindowScale;
  float want = platform::fonts::ui_pixel_size() * k;
  ImFont* face = platform::fonts::font_for(want);
  if (face && want > 0) {
    ImGui::PushFont(face);
    pushed_ = true;
    ImGui::SetWindowFontScale(want / face->FontSize);
  } else {
    ImGui::SetWindowFontScale(saved_ * k);
  }
}

TextScale::~TextScale() {
  ImGui::SetWindowFontScale(saved_);
  if (pushed_) ImGui::PopFont();
}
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

namespace {

// Drag state of one scrolling window.
struct Fling {
  bool tracking = false;  // the press started over the window
  bool moved = false;     // past the threshold: a scroll, not a tap
  float velocity = 0;     // px/s, positive scrolls down the content
  float still = 0;        // seconds since the finger last moved
  int seen = 0;           // frame last seen, to forget windows no longer drawn
};
std::unordered_map<ImGuiID, Fling> g_flings;

// The active control wants the drag for itself: a slider, a number drag or a text field
// (they claim the arrow keys), or a scroll bar.
bool active_keeps_drag() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.ActiveId) return false;
  ImGuiWindow* w = g.ActiveIdWindow;
  // A press on a window's background holds the window (claiming every key); it is no control.
  if (w && g.ActiveId == w->MoveId) return false;
  if (g.ActiveIdUsingNavDirMask != 0 || ImGui::GetIO().WantTextInput) return true;
  return w && (g.ActiveId == ImGui::GetWindowScrollbarID(w, ImGuiAxis_Y) ||
               g.ActiveId == ImGui::GetWindowScrollbarID(w, ImGuiAxis_X));
}

}  // namespace

void touch_scroll() {
  ImGuiIO& io = ImGui::GetIO();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* win = ImGui::GetCurrentWindow();
  Fling& f = g_flings[win->ID];
  f.seen = g.FrameCount;
  const float dt = std::max(io.DeltaTime, 1e-4f);
  const float threshold = std::max(io.MouseDragThreshold, 10 * g_scale);
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                                              ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (ImGui::IsMouseClicked(0)) {
    f.tracking = hovered;
    f.moved = false;
    f.still = 0;
    if (hovered && std::abs(f.velocity) > 0) {
      // A tap on a moving list stops it; the control under the finger is not pressed.
      f.velocity = 0;
      f.moved = true;
      if (!active_keeps_drag()) ImGui::ClearActiveID();
    }
    f.velocity = 0;
  }
  if (f.tracking && ImGui::IsMouseDown(0)) {
    float dy = -io.MouseDelta.y;
    if (!f.moved) {
      if (active_keeps_drag()) {
        f.tracking = false;
        return;
      }
      float since_press = io.MousePos.y - io.MouseClickedPos[0].y;
      if (std::abs(since_press) < threshold) return;
      // Past the threshold the drag scrolls, all of it: the button it started on lets go
      // without firing.
      f.moved = true;
      dy = -since_press;
    }
    if (g.ActiveId && !active_keeps_drag()) ImGui::ClearActiveID();
    ImGui::SetScrollY(ImGui::GetScrollY() + dy);
    if (dy != 0) {
      f.velocity = 0.6f * (dy / dt) + 0.4f * f.velocity;
      f.still = 0;
    } else {
      f.still += dt;
    }
    return;
  }
  if (f.tracking) {
    // Released: a finger that had stopped before lifting leaves the list where it is.
    f.tracking = false;
    if (!f.moved || f.still > 0.1f) f.velocity = 0;
    f.velocity = std::clamp(f.velocity, -8000 * g_scale, 8000 * g_scale);
    return;
  }
  if (f.velocity != 0) {
    float before = ImGui::GetScrollY();
    ImGui::SetScrollY(std::clamp(before + f.velocity * dt, 0.f, ImGui::GetScrollMaxY()));
    f.velocity *= std::exp(-4.f * dt);  // a quarter-second glide
    bool at_end =
        (f.velocity < 0 && before <= 0) || (f.velocity > 0 && before >= ImGui::GetScrollMaxY());
    if (std::abs(f.velocity) < 20 * g_scale || at_end || io.MouseWheel != 0) f.velocity = 0;
  }
  if ((g.FrameCount & 255) == 0)
    std::erase_if(g_flings, [&](const auto& kv) { return g.FrameCount - kv.second.seen > 600; });
}

bool touch_scrolling() {
  for (const auto& [id, f] : g_flings)
    if (f.moved && f.tracking) return true;
  return false;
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
  // Fields, sliders and check boxes are touch targets too: at least 48 dp tall.
  st.FramePadding =
      ImVec2(14 * s, std::max(12 * s, (g_touch_min - platform::fonts::ui_pixel_size()) / 2));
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
