#pragma once
// The value picker's rules: one event's start and end values (or an x/y pair as one point) set by
// pointer moves over the preview, with the clock standing at the end being picked. The picker
// works in its own units (x ±675, y ±450, alpha -1..255) and writes chart units into the event:
// x ±675 -> ±960, y ±450 -> ±540, alpha 0..255 -> opacity 0..1, so a picked point lies under the
// finger on the preview.
#include <functional>
#include <string>

#include "core/event_layer.h"
#include "editor/model/bezier_path.h"

namespace core {
class JudgeLine;
}

namespace editor {

class ValuePicker {
 public:
  struct Limit {
    double lower, upper, step;
  };
  // False for channels that have no limits (scale, colour, text, speed points).
  static bool value_limit(core::Channel c, Limit& out);
  static double to_chart(core::Channel c, double picker_value);
  static double to_picker(core::Channel c, double chart_value);
  // Picker units per full drag across (x) or down (y) the picker area.
  static constexpr double drag_width = 1350, drag_height = 900;

  struct Slider {
    double value = 0, lower = 0, upper = 0, step = 1;
    bool allow_greater = false, allow_lesser = false;
    bool visible = true;
    // Kept within its bounds (unless allowed beyond) and on its steps.
    void set(double v);
  };

  // Set before load_event.
  core::EventPtr event;
  core::JudgeLine* line = nullptr;    // whose position is the rotation centre
  core::EventLayer* layer = nullptr;  // the current layer: pairing and re-sorting speed events

  core::EventPtr event2;  // the paired y event
  std::string e_type;     // "x", "y", "alpha", "rotate", "undivided_speed" or "xy"
  bool xy_mode = false;
  Vec2 xy_value_s, xy_value_e;  // picker units
  Vec2 rotate_point;            // preview units (screen units from the view's centre)
  bool perviewing = false;
  bool no_alpha = true, old_no_alpha = true;
  int start_end = 0;  // the tab: 0 start, 1 end
  Slider start_slider, end_slider;
  bool alpha_choice_enabled = true;
  int alpha_choice = 0;  // 0 the line fully opaque while picking, 1 its real opacity
  bool point_choice_enabled = false, centre_visible = false;
  int use_line_point = 0;  // 0 the line's position, 1 the lines' origin
  std::string text;
  bool is_open = false;

  // Hooks into the editor: the bottom panel's play toggle, floor positions, and the property
  // editor shown again by ok().
  std::function<void(bool)> set_playing;
  std::function<void(core::JudgeLine&)> reload_speed;
  std::function<void(const core::EventPtr&)> closed;

  // False (with a message) when the event is missing or its channel has no limits.
  bool load_event();
  // The pointer moved by `move` pixels over an area of w by h pixels and stands at `pointer`
  // (preview units, for rotation).
  void update_value(Vec2 move, Vec2 pointer, double w, double h);
  void update_value() { update_value({}, {}, 1, 1); }
  // Every frame while open.
  void frame();

  void change_end(int id);
  void value_changed(double value);  // the shown end's slider moved to value
  void change_alpha(int choice);
  void change_point(int choice);
  void perview();
  void ok();

  double get_value() const;
  void set_value(double v);
  void update_text();
  // While picking, the line is drawn fully opaque unless the user asked for its real opacity.
  bool line_forced_opaque() const { return is_open && no_alpha && e_type != "alpha"; }

 private:
  void write_event();
  core::Channel channel_ = core::Channel::x;
  Vec2 raw_s_, raw_e_;  // unrounded accumulations of pointer moves
  int recentre_in_ = -1;
};

}  // namespace editor
