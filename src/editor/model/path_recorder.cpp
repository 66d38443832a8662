/*
 * Records a mouse drag as timed points and turns it into a smoothed path that can be read by time.
 * press, move and release lead from RECORDING to FINISHED, and release calls smooth, which fills
 * the samples, segments and markers. get_position_at reads those samples, and drawing and pairs
 * build on it; until the path is finished it gives a default position.
 */
#include "editor/model/path_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace editor {

using core::BeatTime;
using core::Tools;

void MousePath::press(Vec2 pos, double now) {
  if (current_state == State::RECORDING) return;
  // The first point always exists while recording, so move can read back() without a check.
  raw_points.assign(1, pos);
  raw_times.assign(1, 0.0);
  smooth_points.clear();
  smooth_times.clear();
  segments_.clear();
  markers_.clear();
  path_.clear();
  total_duration = 0;
  start_clock_ = now;
  current_state = State::RECORDING;
}

void MousePath::move(Vec2 pos, double now) {
  if (current_state != State::RECORDING) return;
  double t = now - start_clock_;
  // Either enough distance or enough time keeps a point, so slow movement is recorded too.
  if (distance(pos, raw_points.back()) > min_distance || t - raw_times.back() > min_interval) {
    raw_points.push_back(pos);
    raw_times.push_back(t);
  }
}

void MousePath::release(double /*now*/) {
  if (current_state != State::RECORDING) return;
  // A press without a second kept point makes no path.
  if (raw_points.size() < 2) {
    current_state = State::IDLE;
    return;
  }
  // The duration ends at the last kept point, not at the moment of release.
  total_duration = raw_times.back();
  smooth();
  current_state = State::FINISHED;
}

void MousePath::smooth() {
  const std::size_t n = raw_points.size();
  path_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || i + 1 == n) {
      path_.add_point(raw_points[i]);
    } else {
      // Opposite handles along the line between the neighbours make the curve pass through the
      // point without a corner. Neighbours at (0, 0) and (10, 0) give handles of -2 and 2 in x.
      Vec2 h = (raw_points[i + 1] - raw_points[i - 1]) * 0.2;
      path_.add_point(raw_points[i], h * -1.0, h);
    }
  }
  smooth_points.clear();
  smooth_times.clear();
  for (int i = 0; i < smooth_count; ++i) {
    double t = i / 100.0;
    double target = t * total_duration;
    // The first raw point whose time is not below the target; times ascend.
    std::size_t index = static_cast<std::size_t>(
        std::lower_bound(raw_times.begin(), raw_times.end(), target) - raw_times.begin());
    if (index >= n) index = n - 1;
    std::size_t from = index == 0 ? 0 : index - 1;
    double t0 = index == 0 ? 0.0 : raw_times[from];
    double span = raw_times[index] - t0;
    // Carries the share of time over to the share of curve length, which keeps the rhythm of the
    // drag. With raw times 0, 0.4, 1 and target 0.7, s is 0.5: halfway along the curve between the
    // last two points. The first sample has a zero span, hence the test.
    double s = span > 0 ? (target - t0) / span : 0;
    double l0 = path_.point_offset(from), l1 = path_.point_offset(index);
    smooth_times.push_back(t);
    smooth_points.push_back(path_.sample_baked(l0 + s * (l1 - l0)));
  }

  // The picture of a finished path changes only here.
  segments_.clear();
  for (std::size_t i = 0; i + 1 < smooth_points.size(); ++i) {
    // 0.01 is the step of t between samples, so this is speed over the normalized path, not per
    // second.
    double speed = distance(smooth_points[i], smooth_points[i + 1]) / 0.01;
    float width = static_cast<float>(std::clamp(speed * 0.5, 2.0, 8.0));
    segments_.push_back({smooth_points[i], smooth_points[i + 1], width});
  }
  markers_.clear();
  for (int k = 0; k <= 10; ++k) {
    // The last marker reads index 100, so smooth_count must be at least 101.
    Vec2 at = smooth_points[static_cast<std::size_t>(k * 10)];
    std::array<float, 3> color = k == 0    ? std::array<float, 3>{0, 1, 0}
                                 : k == 10 ? std::array<float, 3>{1, 0, 0}
                                           : std::array<float, 3>{1, 0.5f, 0};
    char label[16];
    std::snprintf(label, sizeof label, "t=%.1f", k / 10.0);
    markers_.push_back({at, color, label, {at.x - 15, at.y - 20}});
  }
}

std::string MousePath::change_event_num(int value) {
  event_num = std::max(1, value);
  return event_num_label();
}

std::string MousePath::event_num_label() const { return "事件数量: " + std::to_string(event_num); }

Vec2 MousePath::get_position_at(double t) const {
  if (current_state != State::FINISHED || smooth_points.empty()) return {};
  t = std::clamp(t, 0.0, 1.0);
  std::size_t index = static_cast<std::size_t>(
      std::lower_bound(smooth_times.begin(), smooth_times.end(), t) - smooth_times.begin());
  if (index >= smooth_points.size()) index = smooth_points.size() - 1;
  if (index == 0) return smooth_points[0];
  double t0 = smooth_times[index - 1], t1 = smooth_times[index];
  // Linear between two samples: t = 0.255 falls halfway between those at 0.25 and 0.26.
  double f = t1 > t0 ? (t - t0) / (t1 - t0) : 0;
  return smooth_points[index - 1] + (smooth_points[index] - smooth_points[index - 1]) * f;
}

MousePath::Drawing MousePath::drawing(double elapsed) const {
  Drawing d;
  // The drawing points into this object's own lists, so it must not outlive them.
  if (current_state == State::RECORDING) d.raw = &raw_points;
  if (current_state == State::FINISHED) {
    d.smooth = &smooth_points;
    d.speed = &segments_;
    d.markers = &markers_;
  }
  // Only the fraction counts, so the runner starts over at each whole number: 2.3 reads the path
  // at 0.3.
  d.runner = get_position_at(elapsed - std::floor(elapsed));
  return d;
}

std::vector<MousePath::Pair> MousePath::pairs() const {
  std::vector<Pair> out;
  int n = std::max(1, event_num);
  auto span = Tools::fraction_add_sub(eend_time, estart_time, false);
  auto step = span ? Tools::divide_fraction_array(*span, n) : std::nullopt;
  if (!step) return {};
  // Start + step * i; empty when it does not fit a time.
  auto at = [&](int i) -> std::optional<BeatTime> {
    // Each time is computed from the start, not added up, so one part's end equals the next one's
    // start exactly.
    auto k = Tools::multiply_fraction_array(*step, i);
    return k ? Tools::fraction_add_sub(estart_time, *k, true) : std::nullopt;
  };
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto s = at(i), e = at(i + 1);
    // One time that does not fit discards the whole result; no partial list is returned.
    if (!s || !e) return {};
    // The position belongs to the start of each part: four parts read the path at 0, 0.25, 0.5 and
    // 0.75.
    out.push_back({*s, *e, get_position_at(static_cast<double>(i) / n)});
  }
  return out;
}

}  // namespace editor
