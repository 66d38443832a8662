/*
 * Edits an event's start and end values by dragging or by slider, in picker units that are
 * converted to chart units on writing. load_event opens an event and sets up the sliders,
 * update_value turns pointer movement into snapped values and write_event stores them in the event
 * straight away. start_end chooses which end is being changed. An x and a y event that start
 * together are edited as one pair. frame has to run regularly to end a preview and recentre the
 * rotation point, and ok closes the picker.
 */
#include "editor/model/value_picker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/judge_line.h"
#include "core/messages.h"

namespace editor {

using core::Channel;

bool ValuePicker::value_limit(Channel c, Limit& out) {
  switch (c) {
    case Channel::x:
      out = {-675, 675, 5};
      return true;
    case Channel::y:
      out = {-450, 450, 5};
      return true;
    case Channel::alpha:
      out = {-1, 255, 1};
      return true;
    case Channel::undivided_speed:
      out = {-20, 20, 0.1};
      return true;
    case Channel::rotate:
      out = {0, 360, 1};
      return true;
    // Channels without limits cannot be edited here: load_event refuses them on this result.
    default:
      return false;
  }
}

namespace {

// Chart units per picker unit.
double unit(Channel c) {
  switch (c) {
    case Channel::x:
      // A picker x of 675 becomes 960 in the chart, and 5 becomes about 7.11.
      return 960.0 / 675.0;
    case Channel::y:
      return 540.0 / 450.0;
    case Channel::alpha:
      return 1.0 / 255.0;
    default:
      return 1.0;
  }
}

}  // namespace

double ValuePicker::to_chart(Channel c, double v) {
  // Opacity is picked in whole steps of 1/255.
  return (c == Channel::alpha ? std::trunc(v) : v) * unit(c);
}

double ValuePicker::to_picker(Channel c, double v) { return v / unit(c); }

void ValuePicker::Slider::set(double v) {
  if (!std::isfinite(v)) v = lower;
  // Snapping comes before the bounds, so rounding cannot push a value past a closed one. With step
  // 5 and upper bound 675, 678 snaps to 680 and is then cut to 675, or stays at 680 if
  // allow_greater is set.
  if (step > 0) v = std::round(v / step) * step;
  if (!allow_greater && v > upper) v = upper;
  if (!allow_lesser && v < lower) v = lower;
  // A step of 0.1 leaves binary noise; keep what the slider shows.
  value = std::round(v * 1e6) / 1e6;
}

bool ValuePicker::load_event() {
  Limit lim;
  if (!event || !value_limit(event->type, lim)) {
    DebugLayer.add_text(
        "该事件不能用取值器编辑（只有x、y、alpha、rotate、undivided_speed事件可以）", "error");
    return false;
  }
  is_open = true;
  channel_ = event->type;
  e_type = std::string(core::channel_name(channel_));
  // Saved before change_alpha(1) below overwrites it, so that ok can bring the setting back.
  old_no_alpha = no_alpha;
  // Drops the partner of the previously opened pair.
  event2.reset();
  perviewing = false;
  bool alpha = channel_ == Channel::alpha;
  alpha_choice_enabled = !alpha;
  if (alpha) change_alpha(1);
  for (Slider* s : {&start_slider, &end_slider}) {
    s->lower = lim.lower;
    s->upper = lim.upper;
    s->step = lim.step;
  }
  // Only the far side of each slider may pass its bound (never for opacity).
  end_slider.allow_greater = !alpha;
  end_slider.allow_lesser = false;
  start_slider.allow_lesser = !alpha;
  start_slider.allow_greater = false;
  bool rotate = channel_ == Channel::rotate;
  point_choice_enabled = rotate;
  centre_visible = rotate;
  change_point(use_line_point);
  Game.current_time = event->start_time_second;

  xy_mode = false;
  if ((channel_ == Channel::x || channel_ == Channel::y) && layer) {
    Channel other = channel_ == Channel::x ? Channel::y : Channel::x;
    for (const core::EventPtr& e : layer->channel(other)->list)
      if (e->start_time_second == event->start_time_second) {
        // Whichever of the two was opened, event ends up as the x event and event2 as the y event.
        // write_event and the values read below depend on that. channel_ keeps the channel that
        // was opened.
        if (channel_ == Channel::y) {
          event2 = event;
          event = e;
        } else {
          event2 = e;
        }
        xy_mode = true;
        e_type = "xy";
        xy_value_s = {to_picker(Channel::x, event->start_value),
                      to_picker(Channel::y, event2->start_value)};
        xy_value_e = {to_picker(Channel::x, event->end_value),
                      to_picker(Channel::y, event2->end_value)};
        raw_s_ = xy_value_s;
        raw_e_ = xy_value_e;
        break;
      }
  }
  if (!xy_mode) {
    start_slider.set(to_picker(channel_, event->start_value));
    end_slider.set(to_picker(channel_, event->end_value));
    raw_s_ = {start_slider.value, 0};
    raw_e_ = {end_slider.value, 0};
  }
  start_end = 0;
  // change_end runs update_value, which writes to the event. The sliders, pair values and raw
  // values must therefore be loaded by now, or those of the previous event would be written into
  // this one.
  change_end(0);
  update_text();
  return true;
}

double ValuePicker::get_value() const {
  return start_end == 0 ? start_slider.value : end_slider.value;
}

void ValuePicker::set_value(double v) {
  Slider& s = start_end == 0 ? start_slider : end_slider;
  // The raw value takes the snapped one, so the next drag continues from what was set here.
  s.set(v);
  (start_end == 0 ? raw_s_ : raw_e_).x = s.value;
}

void ValuePicker::update_value(Vec2 m, Vec2 pointer, double w, double h) {
  if (!is_open || !event) return;
  w = w > 0 ? w : 1;
  h = h > 0 ? h : 1;
  // Moves accumulate unrounded, so slow drags are not lost to the step.
  Vec2& raw = start_end == 0 ? raw_s_ : raw_e_;
  Slider& s = start_end == 0 ? start_slider : end_slider;
  bool moved = m.x != 0 || m.y != 0;
  if (xy_mode) {
    // Screen y grows downwards, so an upward drag raises the value. The pair is snapped to 5 and
    // does not go through the sliders, so their bounds do not apply to it.
    raw = raw + Vec2{m.x / w * drag_width, -m.y / h * drag_height};
    Vec2 snapped{std::round(raw.x / 5) * 5, std::round(raw.y / 5) * 5};
    (start_end == 0 ? xy_value_s : xy_value_e) = snapped;
  } else {
    switch (channel_) {
      case Channel::x:
        raw.x += m.x / w * drag_width;
        break;
      case Channel::y:
        raw.x += -m.y / h * drag_height;
        break;
      case Channel::alpha:
        // Ten pixels make one step. Two moves of 3 pixels to the right bring raw from 0 to 0.3 and
        // then 0.6, which the slider shows as 0 and then 1.
        raw.x += -m.y / 10 + m.x / 10;
        break;
      case Channel::undivided_speed:
        raw.x += -m.y / 10;
        break;
      case Channel::rotate:
        // The angle comes from the pointer's place, not from the distance moved. Without this
        // test, a call that only refreshes the event would replace the stored angle.
        if (moved) {
          double a = std::atan2(pointer.y - rotate_point.y, pointer.x - rotate_point.x) * 180.0 /
                     std::numbers::pi;
          // atan2 gives -180 to 180 degrees, so -90 becomes 270 to fit the slider's 0 to 360.
          raw.x = a < 0 ? a + 360 : a;
        }
        break;
      default:
        break;
    }
    s.set(raw.x);
    // Held at a bound: the next move back starts from the bound, not from far beyond it.
    if (!s.allow_lesser) raw.x = std::max(raw.x, s.lower);
    if (!s.allow_greater) raw.x = std::min(raw.x, s.upper);
  }
  write_event();
  update_text();
}

void ValuePicker::write_event() {
  if (xy_mode && event2) {
    event->start_value = to_chart(Channel::x, xy_value_s.x);
    event->end_value = to_chart(Channel::x, xy_value_e.x);
    event2->start_value = to_chart(Channel::y, xy_value_s.y);
    event2->end_value = to_chart(Channel::y, xy_value_e.y);
    return;
  }
  // Both ends are written each time, whichever one is being edited.
  event->start_value = to_chart(channel_, start_slider.value);
  event->end_value = to_chart(channel_, end_slider.value);
  if (channel_ == Channel::undivided_speed) {
    // The layer takes the changed event first, and the line's speed is reloaded after that.
    if (layer) layer->reload_event(event);
    if (reload_speed && line) reload_speed(*line);
  }
}

void ValuePicker::frame() {
  if (!is_open || !event) return;
  // change_end sets the count to 3, so the centre is read again on the third frame after it. At 0
  // or below nothing is pending.
  if (recentre_in_ > 0 && --recentre_in_ == 0) change_point(use_line_point);
  if (perviewing && Game.current_time >= event->end_time_second) {
    // Playback may run past the end between frames, so the time is set back to exactly the event's
    // end.
    Game.current_time = event->end_time_second;
    if (set_playing) set_playing(false);
    perviewing = false;
  }
}

void ValuePicker::change_end(int id) {
  if (!event) return;
  start_end = id == 0 ? 0 : 1;
  // Moves the chart to the chosen end, so the scene shows the moment whose value is being edited.
  Game.current_time = start_end == 0 ? event->start_time_second : event->end_time_second;
  start_slider.visible = !xy_mode && start_end == 0;
  end_slider.visible = !xy_mode && start_end == 1;
  update_value();
  update_text();
  // The line reaches its new place on the next frames; the centre follows it then.
  recentre_in_ = 3;
}

void ValuePicker::value_changed(double value) {
  // set_value changes only the slider and the raw value. It takes update_value to write them into
  // the event.
  set_value(value);
  update_value();
  update_text();
}

void ValuePicker::change_alpha(int choice) {
  alpha_choice = choice == 0 ? 0 : 1;
  no_alpha = alpha_choice == 0;
}

void ValuePicker::change_point(int choice) {
  use_line_point = choice == 0 ? 0 : 1;
  if (use_line_point == 0 && line)
    rotate_point = {line->position_x, line->position_y};
  else
    rotate_point = {};
}

void ValuePicker::perview() {
  if (!is_open || !event) return;
  Game.current_time = event->start_time_second;
  perviewing = true;
  if (set_playing) set_playing(true);
}

void ValuePicker::ok() {
  if (!is_open) return;
  // Cleared first, so a second call does nothing.
  is_open = false;
  recentre_in_ = -1;
  if (perviewing && set_playing) set_playing(false);
  perviewing = false;
  if (channel_ == Channel::alpha) change_alpha(old_no_alpha ? 0 : 1);
  // Comes last, when the picker's state is settled, so a callback that opens another event is not
  // overwritten. For a pair it receives the x event.
  if (closed) closed(event);
}

void ValuePicker::update_text() {
  char buf[96];
  if (xy_mode) {
    const Vec2& p = start_end == 0 ? xy_value_s : xy_value_e;
    std::snprintf(buf, sizeof buf, "Value: (%g, %g) | Type: %s", p.x, p.y, e_type.c_str());
  } else {
    // %g shows at most six significant digits. This affects only the text, not the stored value.
    std::snprintf(buf, sizeof buf, "Value: %g | Type: %s", get_value(), e_type.c_str());
  }
  text = buf;
}

}  // namespace editor
