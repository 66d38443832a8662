/*
 * Three ways of choosing an ease, by number, by Bézier handles or by formula, share one state and
 * one sampled curve. Each handler changes its own fields, steps change_serial_ and ends in
 * redraw(), which samples the curve, works out how far the view must shift, and notifies the owner
 * through ease_changed. The values of the modes not in use are kept, so switching modes loses
 * nothing. View coordinates run downwards while ease values run upwards, hence the 1 - y
 * conversions throughout.
 */
#include "editor/model/ease_picker.h"

#include <algorithm>
#include <cmath>

#include "core/event.h"
#include "core/messages.h"

namespace editor {

namespace {

// A name that is not in the list gives 0, so the result is always a usable index into a list that
// is not empty.
template <std::size_t N>
int index_in(const std::array<std::string_view, N>& list, const std::string& name) {
  for (std::size_t i = 0; i < N; ++i)
    if (list[i] == name) return static_cast<int>(i);
  return 0;
}

// Two decimals at most, rounded down, kept exact in decimal: (100 - 29) / 100 is 0.71.
double two_decimals(double fraction) { return std::floor(100.0 * fraction + 1e-9) / 100.0; }

}  // namespace

EasePicker::EasePicker(double view_w, double view_h) : w_(view_w), h_(view_h) {
  load_button_index(1);
}

void EasePicker::set_view_size(double w, double h) {
  // Sizes of zero or less are refused because later calls divide by w_ and h_. The handles must be
  // rescaled before the old size is overwritten.
  if (w <= 0 || h <= 0 || (w == w_ && h == h_)) return;
  // Handles keep their place relative to the view.
  for (auto& p : handles_) {
    p.x = p.x / w_ * w;
    p.y = p.y / h_ * h;
  }
  w_ = w;
  h_ = h;
  if (mode_ == 1) control_points_ = {handles_[0], handles_[1]};
  redraw(false);
}

// The fields are set directly instead of through load_button_index, which would redraw and notify
// while the old mode was still in force. A number out of range becomes 1 here; it does not wrap.
void EasePicker::load(int mode, int easing_type, const std::array<double, 4>& bezier,
                      const std::string& custom_function) {
  ++change_serial_;
  bezier_points_ = bezier;
  custom_text_ = custom_function;
  if (easing_type < 1 || easing_type > ease_count) easing_type = 1;
  easing_type_ = easing_type;
  auto parts = core::split_ease_part(core::ease_list[easing_type_ - 1]);
  kind_ = index_in(core::ease_kinds, parts.kind);
  direction_ = index_in(core::ease_directions, parts.direction);
  mode_changed(mode);
}

void EasePicker::load(const core::Event& event) {
  load(event.easing_mode, event.easing_type, event.bezier_points(), event.custom_function());
}

// Writes the values of all three modes, whichever is chosen. Points and formula go through their
// setters only when they differ from what the event holds.
void EasePicker::apply_to(core::Event& event) const {
  event.easing_mode = mode_;
  event.easing_type = easing_type_;
  if (event.bezier_points() != bezier_points_) event.set_bezier_points(bezier_points_);
  if (event.custom_function() != custom_text_) event.set_custom_function(custom_text_);
}

void EasePicker::load_button_index(int number) {
  ++change_serial_;
  // Any number past the end becomes 1 and any below 1 becomes 31; this is no modulo, so 50 also
  // gives 1.
  if (number > ease_count) number = 1;
  if (number < 1) number = ease_count;
  easing_type_ = number;
  auto parts = core::split_ease_part(core::ease_list[number - 1]);
  kind_ = index_in(core::ease_kinds, parts.kind);
  direction_ = index_in(core::ease_directions, parts.direction);
  redraw(true);
}

void EasePicker::load_spin_index(int kind, int direction) {
  kind_ = std::clamp(kind, 0, static_cast<int>(core::ease_kinds.size()) - 1);
  direction_ = std::clamp(direction, 0, static_cast<int>(core::ease_directions.size()) - 1);
  // The number input takes the composed number and, as its own change, shows the choices that
  // number really has (Linear has no "Out": it shows as Linear In).
  load_button_index(core::compose_ease(core::ease_kinds[kind_], core::ease_directions[direction_]));
}

void EasePicker::mode_changed(int index) {
  ++change_serial_;
  mode_ = std::clamp(index, 0, 2);
  // The formula is handed to the evaluator only when its mode is entered; until then only the text
  // is kept.
  if (mode_ == 2) custom_.set_text(custom_text_);
  if (mode_ == 1) {
    place_handles();
    control_points_ = {handles_[0], handles_[1]};
  } else {
    control_points_.clear();
  }
  redraw(true);
}

// In a 240 by 240 view the point (0.25, 0.75) lands at x = 60 and y = (1 - 0.75) * 240 = 60.
void EasePicker::place_handles() {
  handles_[0] = {bezier_points_[0] * w_, (1 - bezier_points_[1]) * h_};
  handles_[1] = {bezier_points_[2] * w_, (1 - bezier_points_[3]) * h_};
}

void EasePicker::move_point(ViewPoint p, bool start) {
  ++change_serial_;
  p.x = std::clamp(p.x, 0.0, w_);
  p.y = std::clamp(p.y, 0.0, h_);
  // The handle stays exactly under the clamped pointer, while the curve is drawn from the rounded
  // values below.
  handles_[start ? 0 : 1] = p;
  const ViewPoint& p1 = handles_[0];
  const ViewPoint& p2 = handles_[1];
  double y1 = two_decimals(p1.y / h_), y2 = two_decimals(p2.y / h_);
  // At height 70 of 240, y1 is 0.29 and the stored value 0.71. The second rounding removes the
  // binary error that 1 - y1 can bring in.
  bezier_points_ = {two_decimals(p1.x / w_), std::round((1 - y1) * 100) / 100,
                    two_decimals(p2.x / w_), std::round((1 - y2) * 100) / 100};
  control_points_ = {p1, p2};
  redraw(true);
}

void EasePicker::custom_edit(bool editing, const std::string& text) {
  if (editing) return;
  ++change_serial_;
  custom_text_ = text;
  custom_.set_text(custom_text_);
  redraw(true);
}

ViewPoint EasePicker::get_ease_value(double t, std::string* error) const {
  switch (mode_) {
    case 1: {
      // The curve parameter itself, not solved for x == t.
      double u = 1 - t;
      double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      const auto& b = bezier_points_;
      // The curve starts at (0, 1) and ends at (1, 0) with y down, so b0 drops out of x and b3
      // drops out of y.
      double x = b1 * b[0] + b2 * b[2] + b3;
      double y = b0 + b1 * (1 - b[1]) + b2 * (1 - b[3]);
      return {x * w_, y * h_};
    }
    case 2: {
      std::string why;
      double v = custom_.eval(t, &why);
      if (!why.empty()) {
        // Only the first reason is kept, so a formula that fails at many samples gives one
        // message.
        if (error && error->empty()) *error = why;
        return {t * w_, (1 - t) * h_};
      }
      return {t * w_, (1 - v) * h_};
    }
    default:
      return {t * w_, (1 - core::get_ease(easing_type_, t)) * h_};
  }
}

void EasePicker::add_points() { redraw(true); }

void EasePicker::redraw(bool notify) {
  points_.resize(sample_count);
  std::string error;
  double top = 0, bottom = 0;
  for (int i = 0; i < sample_count; ++i) {
    ViewPoint p = get_ease_value(i / 100.0, &error);
    points_[i] = p;
    if (i == 0 || p.y < top) top = p.y;
    if (i == 0 || p.y > bottom) bottom = p.y;
  }
  // Only an overshoot above the top moves the view down; a curve that never reaches the top
  // stays where its values put it.
  view_shift_ = top < 0 ? -top : 0;
  // A curve from -24 to 240 in a view 240 high gives a shift of 24 and a background of 264. The
  // background is never lower than the view.
  back_min_height_ = std::max(bottom + view_shift_, h_);
  // Resizing does not step change_serial_, so it does not repeat the message for the same formula.
  if (!error.empty() && reported_serial_ != change_serial_) {
    reported_serial_ = change_serial_;
    DebugLayer.add_text(error, "error");
  }
  // Comes last, so the owner sees the finished points and shift.
  if (notify && ease_changed) ease_changed();
}

}  // namespace editor
