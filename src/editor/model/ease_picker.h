#pragma once
// The ease picker's rules: ease number <-> kind and direction, the two Bézier handles, the
// custom formula and the sampled curve. The ImGui control (editor/ease_picker_view.h) draws this
// state and forwards its controls to the handlers below.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/easing.h"

namespace core {
struct Event;
}

namespace editor {

struct ViewPoint {
  double x = 0, y = 0;
  friend bool operator==(const ViewPoint&, const ViewPoint&) = default;
};

class EasePicker {
 public:
  static constexpr int sample_count = 101;
  static constexpr int ease_count = 31;

  explicit EasePicker(double view_w = 240, double view_h = 240);

  // Given after every redraw of the curve; the owner copies the choice into its event.
  std::function<void()> ease_changed;

  // What the controls show.
  int mode() const { return mode_; }            // 0 ease number, 1 Bézier, 2 custom function
  int kind() const { return kind_; }            // index into core::ease_kinds
  int direction() const { return direction_; }  // index into core::ease_directions
  int easing_type() const { return easing_type_; }
  const std::array<double, 4>& bezier_points() const { return bezier_points_; }
  const std::string& custom_text() const { return custom_text_; }
  const core::CustomFunction& custom_function() const { return custom_; }
  bool normal_visible() const { return mode_ == 0; }
  bool handles_visible() const { return mode_ == 1; }
  const std::array<ViewPoint, 2>& handles() const { return handles_; }

  // The curve view: its points in view coordinates (y down), the handle centres when shown,
  // how far the view sits below the top of its background, and the background's height.
  const std::vector<ViewPoint>& points() const { return points_; }
  const std::vector<ViewPoint>& control_points() const { return control_points_; }
  double view_shift() const { return view_shift_; }
  double back_min_height() const { return back_min_height_; }
  double view_width() const { return w_; }
  double view_height() const { return h_; }

  // Resizing re-lays the curve and handles without notifying anyone.
  void set_view_size(double w, double h);

  // The property editor's load: the fields from an event, then the mode applied and the curve
  // drawn (one ease_changed).
  void load(int mode, int easing_type, const std::array<double, 4>& bezier,
            const std::string& custom_function);
  void load(const core::Event& event);
  // Writes the present choice into an event (mode, number, Bézier points, formula).
  void apply_to(core::Event& event) const;

  // Handlers of the controls.
  void load_data(int mode) { mode_changed(mode); }
  void load_button_index(int number);  // the number input; wraps around 1..31 as the box does
  void load_spin_index(int kind, int direction);  // kind or direction chosen
  void mode_changed(int index);
  void move_point(ViewPoint pointer_on_view, bool start);
  // Editing of the formula field started (true) or ended (false) with this text.
  void custom_edit(bool editing, const std::string& text);

  // The curve point for progress t in view coordinates. In mode 2 a failing formula gives the
  // diagonal's point and, when `error` is given, the evaluator's reason.
  ViewPoint get_ease_value(double t, std::string* error = nullptr) const;
  void add_points();

 private:
  void redraw(bool notify);
  void place_handles();

  double w_, h_;
  int mode_ = 0;
  int kind_ = 0, direction_ = 0;
  int easing_type_ = 1;
  std::array<double, 4> bezier_points_{0.0, 0.0, 1.0, 1.0};
  std::string custom_text_ = "x";
  core::CustomFunction custom_;
  std::array<ViewPoint, 2> handles_{};
  std::vector<ViewPoint> points_;
  std::vector<ViewPoint> control_points_;
  double view_shift_ = 0, back_min_height_ = 0;
  // A failing formula is reported once per change, not once per sample or redraw.
  unsigned change_serial_ = 1, reported_serial_ = 0;
};

}  // namespace editor
