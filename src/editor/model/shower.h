#pragma once
// The timelines' common ground: a vertical strip where chart time runs upward past a fixed "now"
// line near the bottom, the beat grid on it, snapping of positions to that grid across tempo
// changes, and the raw pointer turned into gestures (tap, long press, hold-drag, scroll-drag,
// box) that the note and event timelines fill in. Coordinates are the strip's own pixels, from
// its top left.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/beat_time.h"

namespace editor {

struct ShowerRect {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
  // Closed intervals on both axes: touching edges meet.
  bool meets_x(double x0, double x1) const { return x1 >= x && x0 <= right(); }
  bool meets_y(double y0, double y1) const { return y1 >= y && y0 <= bottom(); }
};

// What a gesture hook is handed: the pointer in strip pixels and, for moves, the movement.
struct ShowerEvent {
  double x = 0, y = 0;
  double dx = 0, dy = 0;
};

struct GridLine {
  double y = 0;
  core::BeatTime beat;  // [b, i, n]
  bool whole = false;   // i == 0: a beat line, else a subdivision line
  std::string label;    // "b" for beat lines, "/i" between
};

class Shower {
 public:
  virtual ~Shower() = default;

  static constexpr double hold_time = 0.25;     // seconds: tap vs long press
  static constexpr double bottom_offset = 130;  // pixels from the bottom edge to the now line
  static constexpr double label_width = 200;    // a grid label's box
  static constexpr double label_font_size = 25;

  // Strip size in pixels; the screen sets it every frame.
  double width = 400, height = 800;
  double beat_space = 1.2;  // pixels per millisecond of chart time
  bool beat_text_pos_right = false;
  // Where the grid stops: the song's length, or the chart's last time without a song.
  double grid_end = 0;
  // Stops playback (a scroll-drag takes the clock from the song).
  std::function<void()> stop_playback;

  // Values the workspace owns; the timelines read them from the editor state.
  virtual int sub_section_num() const { return 4; }
  virtual double shower_size() const { return 1920; }
  // True in the select mode: a hold-drag draws the selection box.
  virtual bool box_mode() const { return false; }

  // Time and position transforms (now is Game.current_time).
  double y_of(double seconds) const;
  double get_time_by_pos(double y) const;
  double now_line_y() const { return height - bottom_offset; }
  double note_to_shower(double chart_x) const;
  double shower_to_note(double x) const;
  static ShowerRect make_rect(double ax, double ay, double bx, double by);

  // The grid line at or below height y, in steps of 1/n beat counted from whole beats.
  core::BeatTime get_beat_by_pos(double y) const;
  // The same for a chart time in seconds.
  core::BeatTime beat_at_or_before(double seconds) const;
  // The grid lines inside the strip, bottom first. Costs the lines on screen, not the song.
  void grid(std::vector<GridLine>& out) const;

  // Raw pointer input in strip pixels, and the frame's duration.
  void press(double x, double y);
  void move(double x, double y, double dx, double dy);
  void release(double x, double y);
  void advance(double dt);
  // Wheel steps (positive: up) move the clock forward by `pixels` per step and stop playback.
  void wheel(double steps, double pixels = 120);
  bool pressed() const { return pressed_; }

  // Gesture state (read by the drawing and the tests).
  bool drag_mode = false;
  bool holding = false;
  double holding_time = 0;
  ShowerEvent touch_pos;
  // The selection box while a select-mode hold-drag shows it.
  std::optional<ShowerRect> drag_box;
  bool drag_box_visible = false;

 protected:
  // Hooks.
  virtual void on_touch(const ShowerEvent&) {}
  virtual void on_released(const ShowerEvent&) {}
  virtual void on_hold_released(const ShowerEvent&) {}
  virtual void on_hold_drag(const ShowerEvent&) {}
  virtual void on_box_selected(const ShowerRect&) {}
  // Hides the box so letting go selects nothing (a move took over the gesture).
  void hide_box() { drag_box_visible = false; }
  void show_box() { drag_box_visible = drag_box.has_value(); }
  // Grid step count per beat, never below 1.
  int steps() const;

 private:
  bool pressed_ = false;
};

}  // namespace editor
