/*
 * Converts chart time to strip pixels and back, snaps times to the beat grid, and sorts raw
 * pointer input into taps, long presses, hold-drags and scrolls. The conversions share one clock,
 * Game.current_time, so a scroll moves that clock and the positions follow. A gesture runs from
 * press() through move() to release(), while advance() adds up the holding time by which those two
 * choose a hook, so it has to run every frame.
 */
#include "editor/model/shower.h"

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

// Grid lines one frame may look at: beyond this the strip is a solid block of lines anyway.
constexpr long long kMaxGridSteps = 20000;

}  // namespace

int Shower::steps() const { return std::max(1, sub_section_num()); }

// With height 800 and beat_space 1.2, now sits at y 670, and half a second later at 670 - 600 =
// 70.
double Shower::y_of(double seconds) const {
  return height - 1000 * beat_space * (seconds - Game.current_time) - bottom_offset;
}

double Shower::get_time_by_pos(double y) const {
  return Game.current_time + (height - y - bottom_offset) / 1000 / beat_space;
}

double Shower::note_to_shower(double p) const {
  const double range = shower_size();
  return range > 0 ? (p + range / 2) / range * width : width / 2;
}

double Shower::shower_to_note(double x) const {
  const double range = shower_size();
  return width > 0 ? x / width * range - range / 2 : 0;
}

ShowerRect Shower::make_rect(double ax, double ay, double bx, double by) {
  return {std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay)};
}

core::BeatTime Shower::beat_at_or_before(double t) const {
  const long long n = steps();
  const double beat = core::Tools::second_to_beat(t);
  if (!std::isfinite(beat)) return {0, 0, int(n)};
  const double lim = double(std::numeric_limits<std::int32_t>::max() - 1) * n;
  // The clamp keeps the cast defined and the whole beat within 32 bits, also for the neighbouring
  // steps tried below.
  long long q = static_cast<long long>(std::floor(std::clamp(beat * n, -lim, lim)));
  auto at = [n](long long k) {
    // Rounds down for negative steps too, so the numerator stays within 0 to n - 1: k = -1 with n
    // = 4 gives whole -1 and numerator 3.
    const long long whole = k >= 0 ? k / n : -((-k + n - 1) / n);
    return core::BeatTime(int(whole), int(k - whole * n), int(n));
  };
  auto sec = [&](long long k) { return core::Tools::array_beat_to_second(at(k)); };
  // The beat was found through floating point; the grid line itself decides, as a time (where
  // the tempo list gives times that rise with the beats: before its start they need not).
  if (sec(q + 1) <= t)
    ++q;
  else if (sec(q) > t && sec(q - 1) <= t)
    --q;
  return at(q);
}

core::BeatTime Shower::get_beat_by_pos(double y) const {
  return beat_at_or_before(get_time_by_pos(y));
}

void Shower::grid(std::vector<GridLine>& out) const {
  out.clear();
  if (!(height > 0) || !(beat_space > 0)) return;
  const int n = steps();
  const double t_bottom = get_time_by_pos(height), t_top = get_time_by_pos(0);
  const double end = grid_end > 0 ? grid_end : t_top;
  const double b0 = std::floor(core::Tools::second_to_beat(t_bottom));
  const double b1 = std::floor(core::Tools::second_to_beat(std::min(t_top, end)));
  if (!std::isfinite(b0) || !std::isfinite(b1) || b1 < b0) return;
  const double lim = std::numeric_limits<std::int32_t>::max() - 1;
  long long budget = kMaxGridSteps;
  for (double b = std::max(b0, -lim); b <= std::min(b1, lim) && budget > 0; ++b) {
    for (int i = 0; i < n && budget > 0; ++i, --budget) {
      const core::BeatTime beat(int(b), i, n);
      const double t = core::Tools::array_beat_to_second(beat);
      if (t > end) return;
      const double y = y_of(t);
      if (y < 0) break;  // the rest of this beat lies above the top
      // The first beat was rounded down to a whole one, so its early steps can lie below the
      // strip.
      if (y > height) continue;
      GridLine& g = out.emplace_back();
      g.y = y;
      g.beat = beat;
      g.whole = i == 0;
      g.label = i == 0 ? std::to_string(int(b)) : "/" + std::to_string(i);
    }
  }
}

void Shower::press(double x, double y) {
  pressed_ = true;
  drag_mode = false;
  holding = true;
  holding_time = 0;
  touch_pos = {x, y, 0, 0};
  drag_box.reset();
  drag_box_visible = false;
  on_touch({x, y, 0, 0});
}

void Shower::advance(double dt) {
  if (holding && std::isfinite(dt) && dt > 0) holding_time += dt;
}

void Shower::move(double x, double y, double dx, double dy) {
  if (!pressed_) return;
  if (drag_mode) {
    if (stop_playback) stop_playback();
    if (std::isfinite(dy)) Game.current_time += dy / 1000 / beat_space;
    return;
  }
  // A move before hold_time has passed makes this press a scroll until the next press; after that
  // time, moves are hold-drags.
  if (holding_time < hold_time) {
    // The first move only decides that this is a scroll.
    drag_mode = true;
    holding = false;
    holding_time = 0;
    return;
  }
  if (box_mode()) {
    const ShowerRect r = make_rect(touch_pos.x, touch_pos.y, x, y);
    // Set only when the box first appears, so a hook that hides it keeps it hidden for the later
    // moves of the same drag.
    if (!drag_box) drag_box_visible = true;
    drag_box = r;
  }
  on_hold_drag({x, y, dx, dy});
}

void Shower::release(double x, double y) {
  if (!pressed_) return;
  pressed_ = false;
  // A scroll ends without either release hook being called.
  if (!drag_mode) {
    if (holding_time < hold_time)
      on_released({x, y, 0, 0});
    else
      on_hold_released({x, y, 0, 0});
  }
  holding = false;
  holding_time = 0;
  if (drag_box) {
    // Copied and cleared first, so the hook sees no box left in the gesture state;
    // on_hold_released has already run by now.
    const ShowerRect box = *drag_box;
    const bool shown = drag_box_visible;
    drag_box.reset();
    drag_box_visible = false;
    if (shown) on_box_selected(box);
  }
}

void Shower::wheel(double steps_up, double pixels) {
  if (!std::isfinite(steps_up) || steps_up == 0) return;
  if (stop_playback) stop_playback();
  // At 120 pixels a step and beat_space 1.2, one step moves the clock by 0.1 seconds.
  Game.current_time += steps_up * pixels / 1000 / beat_space;
}

}  // namespace editor
