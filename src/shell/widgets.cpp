/*
 * Holds the value rules of the common controls without any drawing. Presses, typed text and
 * presets mostly end in a setter that bounds or rounds the value, stores it and then calls the
 * optional callback. Out-of-range input is treated differently by each control: SelectButton and
 * NumberBox wrap, SelectTab clamps, and ValuePick limits only the sides it is told to.
 */
#include "shell/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/messages.h"
#include "core/rounding.h"

namespace shell {

namespace {

// Ten significant digits hide the binary noise of the step cut (0.1 shows as 0.1).
std::string real_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  std::string s = buf;
  // Negative zero prints as "-0", which would look odd in a field.
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

// press() on the last text asks for one past the end and so lands on 0. With no texts, the index
// is stored but nobody is notified.
void SelectButton::set_current_select(int v) {
  current_select_ = std::clamp(v, 0, 9999);
  if (selections.empty()) return;
  if (current_select_ > static_cast<int>(selections.size()) - 1) current_select_ = 0;
  current_select_string_ = selections[current_select_];
  if (changed) changed(current_select_);
}

void SelectTab::set_texts(std::vector<std::string> texts) {
  texts_ = std::move(texts);
  // Fits the old selection to the new list: tab 4 of five becomes tab 2 when three remain.
  set_current_select(current_select_);
}

void SelectTab::set_current_select(int v) {
  v = std::clamp(v, 0, 999999);
  if (!texts_.empty() && v >= static_cast<int>(texts_.size()))
    v = static_cast<int>(texts_.size()) - 1;
  current_select_ = v;
}

void SelectTab::press(int id) {
  if (id < 0 || id >= static_cast<int>(texts_.size())) return;
  current_select_ = id;
  if (select) select(id);
}

// Wraps to the opposite end, whatever the overshoot: in 0..5, stepping up from 5 gives 0 and
// stepping down from 0 gives 5. A value that is not finite becomes the minimum.
void NumberBox::set_value(double v) {
  if (!std::isfinite(v)) v = min_value;
  if (v > max_value)
    v = min_value;
  else if (v < min_value)
    v = max_value;
  // The grid is a thousandth of the step, not the step itself: with step 1, 1.23456 becomes 1.234.
  if (step > 0) v = core::floor_snapped(v * 1000.0 / step) * step / 1000.0;
  if (integer_mode) {
    v = std::floor(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    text_ = buf;
    if (text_ == "-0") text_ = "0";
  } else {
    text_ = real_text(v);
  }
  // Stored before notifying, so a callback that reads the box sees the new value.
  value_ = v;
  if (value_changed) value_changed(box_value());
}

double NumberBox::box_value() const { return integer_mode ? std::floor(value_) : value_; }

bool NumberBox::submit(const std::string& text) {
  const std::string shown = text_;
  auto refuse = [&](const std::string& why) {
    text_ = shown;
    DebugLayer.add_text(why + "，已恢复为" + shown, "error");
    return false;
  };
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  const char* rest = end;
  while (rest && (*rest == ' ' || *rest == '\t')) ++rest;
  if (!*s || end == s || *rest) return refuse("「" + text + "」不是数字");
  // strtod also accepts "inf" and "nan", so parsing alone does not rule them out.
  if (!std::isfinite(v)) return refuse("「" + text + "」不是有限的数字");
  // Checked here because set_value() would wrap: 7 typed into 0..5 would silently become 0.
  if (v < min_value || v > max_value)
    return refuse("「" + text + "」超出范围（" + real_text(min_value) + " 到 " +
                  real_text(max_value) + "）");
  set_value(v);
  return true;
}

void NumberBox::show_value(double v) {
  // The callback is taken out for the call and put back afterwards; wrapping and rounding still
  // apply to v.
  auto notify = std::move(value_changed);
  value_changed = nullptr;
  set_value(v);
  value_changed = std::move(notify);
}

void ValuePick::build() {
  built_ = true;
  double v = value_;
  // NaN equals nothing, so the set below counts as a change. The default is then taken after
  // rounding and limits.
  value_ = std::nan("");  // force the first set to store and notify
  set_value(v);
  default_value_ = value_;
}

void ValuePick::set_value(double v) {
  if (!std::isfinite(v)) return;
  if (built_) {
    // Rounding precedes the limits, so a limit off the step grid can still be reached: with step
    // 30 and an enforced maximum of 100, 110 rounds to 120 and ends at 100.
    if (step > 0) v = std::round(v / step) * step;
    if (!allow_greater && v > max_value) v = max_value;
    if (!allow_lesser && v < min_value) v = min_value;
  }
  bool differs = !(v == value_);
  value_ = v;
  if (built_ && differs && changed) changed(value_);
}

void ValuePick::step_button(int index) {
  static constexpr int kSign[4] = {-1, -1, 1, 1};
  if (index < 0 || index > 3) return;
  double amount = (index == 0 || index == 3) ? value_add_big : value_add_small;
  set_value(value_ + kSign[index] * amount);
}

void ValuePick::preset(int index, std::mt19937* rng) {
  switch (index) {
    case kRandom: {
      std::random_device rd;
      std::mt19937 local(rd());
      // The distribution needs its bounds in ascending order. The drawn number still passes
      // through set_value(), so it is rounded to the step.
      std::uniform_real_distribution<double> d(std::min(min_value, max_value),
                                               std::max(min_value, max_value));
      set_value(d(rng ? *rng : local));
      break;
    }
    case kDefault:
      set_value(default_value_);
      break;
    case kMax:
      set_value(max_value);
      break;
    case kMiddle:
      set_value((min_value + max_value) / 2.0);
      break;
    case kMin:
      set_value(min_value);
      break;
    default:
      break;
  }
}

void VisibleButton::set_value(bool v) {
  value_ = v;
  if (target) *target = v;
}

void MoveButton::tap(double t) {
  if (last_tap_ && t - *last_tap_ <= kDoubleTapSeconds) {
    position_ = default_position_;
    // Forgetting the tap means a third quick one starts a new pair: taps at 1.0 and 1.3 reset the
    // position, and one at 1.5 does not.
    last_tap_.reset();
    return;
  }
  last_tap_ = t;
}

void ToolTip::open(float pointer_x, float pointer_y, float box_w, float box_h, float window_w,
                   float window_h) {
  // A pointer at 700 with a 200 wide box in an 800 wide window puts the left edge at 600.
  x_ = std::min(window_w - box_w, std::max(0.0f, pointer_x));
  y_ = std::min(window_h - box_h, std::max(0.0f, pointer_y));
  open_ = true;
  just_opened_ = true;
}

void ToolTip::on_input_event() {
  if (!open_) return;
  if (just_opened_) {
    just_opened_ = false;
    return;
  }
  open_ = false;
}

}  // namespace shell
