#pragma once
// Look and sizing shared by the shell's screens: everything is sized for a finger first (hit
// areas of at least ~48 dp), and scaled with the window.
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace shell::ui {

// The UI scale: ImGui's global font scale times the font's own size relative to 20 px.
float scale();
void set_scale(float s);

// The smallest touch target, 48 dp in pixels of this window (0 until set).
float touch_min();
void set_touch_min(float px);

// Heights of touch targets: 64 at scale 1, never below 48 dp.
inline float button_height() { return std::max(64 * scale(), touch_min()); }
inline float row_gap() { return 12 * scale(); }

// RAII helpers so every Push has its Pop.
struct StyleColor {
  int n = 0;
  StyleColor(ImGuiCol idx, ImU32 col) { push(idx, col); }
  StyleColor& push(ImGuiCol idx, ImU32 col) {
    ImGui::PushStyleColor(idx, col);
    ++n;
    return *this;
  }
  ~StyleColor() { ImGui::PopStyleColor(n); }
};
struct StyleVar {
  int n = 0;
  StyleVar(ImGuiStyleVar idx, float v) { push(idx, v); }
  StyleVar(ImGuiStyleVar idx, ImVec2 v) { push(idx, v); }
  StyleVar& push(ImGuiStyleVar idx, float v) {
    ImGui::PushStyleVar(idx, v);
    ++n;
    return *this;
  }
  StyleVar& push(ImGuiStyleVar idx, ImVec2 v) {
    ImGui::PushStyleVar(idx, v);
    ++n;
    return *this;
  }
  ~StyleVar() { ImGui::PopStyleVar(n); }
};
struct Id {
  explicit Id(const char* s) { ImGui::PushID(s); }
  explicit Id(int i) { ImGui::PushID(i); }
  ~Id() { ImGui::PopID(); }
};
struct Alpha {
  explicit Alpha(float a) { ImGui::PushStyleVar(ImGuiStyleVar_Alpha, a * ImGui::GetStyle().Alpha); }
  ~Alpha() { ImGui::PopStyleVar(); }
};

// Text at k times the UI size for the scope, drawn from a face rasterised near that size (a
// scaled-up face is blocky).
struct TextScale {
  explicit TextScale(float k);
  ~TextScale();
  TextScale(const TextScale&) = delete;
  TextScale& operator=(const TextScale&) = delete;

 private:
  float saved_ = 1;
  bool pushed_ = false;
};

// A full-width (or given width) touch button.
bool button(const char* label, float width = 0);
// A label drawn with a colour 0xRRGGBB.
void text_colored(std::uint32_t rgb, const std::string& text);
// Applies the shell's dark theme with touch-sized paddings.
void apply_style();
// Single-line text field on a std::string; true when the text changed.
bool input_text(const char* label, std::string* text, const char* hint = nullptr, float width = -1,
                ImGuiInputTextFlags flags = 0);

ImU32 rgb(std::uint32_t rgb, float alpha = 1.f);

// Breaks text into lines that fit width at the current font size. Unlike ImGui's own wrapping it
// breaks between any two Chinese characters, so a long Chinese sentence never overflows.
std::string wrap(const std::string& text, float width, float font_size = 0);
// TextUnformatted of wrap(text, available width).
void text_wrapped(const std::string& text);

// Any input event reached the widgets this frame: a press or release of any button, a move, a
// wheel step, a key going down or up, typed text.
bool any_input_this_frame();

// Drag-to-scroll with momentum for the current child window, as a finger expects; call before
// EndChild. A press that moves past a small threshold becomes a scroll, and the control it
// started on is let go without firing; sliders, text fields and scroll bars keep their drags.
// A tap on a gliding list stops it.
void touch_scroll();
// A drag is scrolling some list right now.
bool touch_scrolling();

// A selectable row of touch height; recorded like buttons.
bool selectable(const char* label, bool selected = false, float width = 0);

// Where the labelled controls stood in the frame last drawn, in drawing order (for scripted tests
// and the headless driver: tap a control by its caption).
struct Rect {
  float x0, y0, x1, y1;
  float cx() const { return (x0 + x1) / 2; }
  float cy() const { return (y0 + y1) / 2; }
};
void record(const char* label);
const std::vector<Rect>& rects(const std::string& label);
void new_frame_rects();

}  // namespace shell::ui
