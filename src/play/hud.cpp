/*
 * Lays out the play HUD, updates its texts and hit-tests the pause, skip and menu buttons.
 * Hud::layout has to run first, because it creates the elements that at() looks up, and
 * load_ui_pos then records the centres that hits_pause works from. A carrying line may move an
 * element through its offset and scale, which clear_carry puts back to rest. PauseMenu keeps its
 * boxes in view units, while the HUD works in game-area units.
 */
#include "play/hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace play {

namespace {

bool inside(const Rect& r, double x, double y) {
  return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h;
}

// Grows around the centre: a box 30 wide at x = 100 with min_size 48 becomes x = 91, width 48.
Rect at_least(Rect r, double min_size) {
  if (r.w < min_size) r = {r.cx() - min_size / 2, r.y, min_size, r.h};
  if (r.h < min_size) r = {r.x, r.cy() - min_size / 2, r.w, min_size};
  return r;
}

}  // namespace

const std::array<const char*, 7>& Hud::names() {
  static const std::array<const char*, 7> n{"pause", "combonumber", "combo", "bar",
                                            "score", "level",       "name"};
  return n;
}

bool Hud::is_name(const std::string& name) {
  for (const char* n : names())
    if (name == n) return true;
  return false;
}

void Hud::layout(double w, double h) {
  area_w = w;
  area_h = h;
  // Sizes stay in chart units so the HUD keeps its look whatever the aspect.
  auto put = [&](const char* name, Rect r, Anchor a, double text_size) {
    HudElement& e = ui_objs[name];
    e.rect = r;
    e.anchor = a;
    e.text_size = text_size;
  };
  put("bar", {0, 0, w, 10}, Anchor::Left, 0);
  put("pause", {28, 26, 72, 72}, Anchor::Center, 0);
  put("combonumber", {w / 2 - 200, 22, 400, 84}, Anchor::Center, 76);
  put("combo", {w / 2 - 200, 106, 400, 36}, Anchor::Center, 30);
  put("score", {w - 428, 30, 400, 60}, Anchor::Right, 52);
  put("name", {32, h - 74, 900, 46}, Anchor::Left, 34);
  put("level", {w - 632, h - 74, 600, 46}, Anchor::Right, 34);
  skip_button = {116, 26, 72, 72};
  // Placeholders only where the text is empty, so a new layout keeps the current score.
  if (ui_objs["combo"].text.empty()) ui_objs["combo"].text = "连击";
  if (ui_objs["score"].text.empty()) ui_objs["score"].text = "0000000";
}

// Needed again after a new layout: put() changes rect but leaves pos_x and pos_y alone.
void Hud::load_ui_pos() {
  for (auto& [name, e] : ui_objs) {
    e.pos_x = e.rect.cx();
    e.pos_y = e.rect.cy();
  }
}

void Hud::set_combo(int combo, const std::string& score_text) {
  HudElement& num = ui_objs["combonumber"];
  HudElement& word = ui_objs["combo"];
  num.visible = word.visible = combo >= 3;
  num.text = std::to_string(combo);
  ui_objs["score"].text = score_text;
}

void Hud::set_title(const std::string& name, const std::string& level) {
  ui_objs["name"].text = name;
  ui_objs["level"].text = level;
}

void Hud::set_fps(double fps) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "FPS: %d",
                std::isfinite(fps) ? static_cast<int>(std::lround(fps)) : 0);
  fps_text = buf;
}

void Hud::clear_carry() {
  for (auto& [name, e] : ui_objs) {
    e.carried = false;
    e.offset_x = e.offset_y = 0;
    e.scale_x = e.scale_y = 1;
    e.tint = Rgba{};
  }
}

bool Hud::hits_pause(double x, double y, double min_size) const {
  const HudElement& p = at("pause");
  // abs keeps the half sizes positive when a line mirrors the button with a negative scale.
  const double hw = p.rect.w / 2 * std::abs(p.scale_x), hh = p.rect.h / 2 * std::abs(p.scale_y);
  return inside(at_least({p.centre_x() - hw, p.centre_y() - hh, 2 * hw, 2 * hh}, min_size), x, y);
}

bool Hud::hits_skip(double x, double y, double min_size) const {
  return inside(at_least(skip_button, min_size), x, y);
}

const std::array<const char*, 3>& PauseMenu::labels() {
  static const std::array<const char*, 3> l{"继续", "重新开始", "退出"};
  return l;
}

void PauseMenu::layout(double view_w, double view_h) {
  const double bw = std::min(520.0, view_w * 0.8), bh = 110, gap = 36;
  // In a 1080-high view total is 402, so the buttons start at y = 379, 525 and 671; the added 40
  // sets the block below the middle.
  const double total = 3 * bh + 2 * gap;
  panel = {0, 0, view_w, view_h};
  for (int i = 0; i < 3; ++i)
    buttons[i] = {(view_w - bw) / 2, (view_h - total) / 2 + i * (bh + gap) + 40, bw, bh};
}

PauseMenu::Action PauseMenu::hit(double x, double y) const {
  if (!open) return Action::None;
  // Buttons 0 to 2 become Continue, Restart and Exit through i + 1, so their order must match the
  // enum's.
  for (int i = 0; i < 3; ++i)
    if (inside(buttons[i], x, y)) return static_cast<Action>(i + 1);
  return Action::None;
}

}  // namespace play
