#pragma once
// The play HUD as data: the named elements lines may carry ("ui_objs"), their layout in the game
// area, combo visibility, the frame-rate text, and the pause menu's buttons. Drawing reads this.
#include <array>
#include <map>
#include <string>

#include "play/view_fit.h"

namespace play {

struct Rgba {
  double r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Rgba&) const = default;
};

enum class Anchor { Left, Center, Right };

struct HudElement {
  Rect rect;  // layout box in game-area units, from the area's top left
  Anchor anchor = Anchor::Center;
  double text_size = 0;  // 0: not a text
  std::string text;
  bool visible = true;
  // The rest position, recorded by load_ui_pos (the box's centre).
  double pos_x = 0, pos_y = 0;
  // Set each frame by a carrying line; reset when no line carries it.
  double offset_x = 0, offset_y = 0;
  double scale_x = 1, scale_y = 1;
  Rgba tint;
  bool carried = false;
  // Where a carrying line copied the rest position when it loaded.
  double carried_rest_x = 0, carried_rest_y = 0;

  // The centre this frame: the carrying line's copied rest position plus its offset, else the
  // current rest position.
  double centre_x() const { return (carried ? carried_rest_x : pos_x) + offset_x; }
  double centre_y() const { return (carried ? carried_rest_y : pos_y) + offset_y; }
};

class Hud {
 public:
  // Names in the order lines' "ui_link" use them.
  static const std::array<const char*, 7>& names();
  static bool is_name(const std::string& name);

  // Lays the elements out for a game area of w by h units.
  void layout(double w, double h);
  // Records every element's rest position (its centre).
  void load_ui_pos();
  // Combo number and word from 3 on; the combo number shows v.
  void set_combo(int combo, const std::string& score_text);
  void set_title(const std::string& name, const std::string& level);
  void set_fps(double fps);
  // Clears what lines set last frame.
  void clear_carry();
  // Whether (x, y) in game-area units hits the pause button where it stands now. The hit area
  // is at least min_size units across each way, centred on the button (a finger's width,
  // however small the button is drawn).
  bool hits_pause(double x, double y, double min_size = 0) const;
  bool hits_skip(double x, double y, double min_size = 0) const;

  HudElement& at(const std::string& name) { return ui_objs.at(name); }
  const HudElement& at(const std::string& name) const { return ui_objs.at(name); }

  std::map<std::string, HudElement> ui_objs;
  Rect skip_button;
  std::string fps_text = "FPS: 0";
  double progress = 0;  // percent
  double area_w = kChartWidth, area_h = kChartHeight;
};

// The pause menu: three buttons centred in the view, in view units.
struct PauseMenu {
  enum class Action { None, Continue, Restart, Exit };
  bool open = false;
  Rect panel;
  std::array<Rect, 3> buttons;  // continue, restart, exit
  static const std::array<const char*, 3>& labels();

  void layout(double view_w, double view_h);
  Action hit(double x, double y) const;
};

}  // namespace play
