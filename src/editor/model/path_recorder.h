#pragma once
// The path recorder's rules: a pointer path taken while the button is held, smoothed into a
// Bézier path that keeps the drawing's timing, resampled to 101 points, and turned into a run of
// constant x and y events. The recording screen (editor/path_recorder_view.h) feeds it pointer
// input and draws what `drawing()` lists.
#include <array>
#include <string>
#include <vector>

#include "core/beat_time.h"
#include "editor/model/bezier_path.h"

namespace editor {

class MousePath {
 public:
  enum class State { IDLE, RECORDING, FINISHED };
  static constexpr double min_distance = 2.0;   // units between samples...
  static constexpr double min_interval = 0.05;  // ...or seconds
  static constexpr int smooth_count = 101;

  State current_state = State::IDLE;
  std::vector<Vec2> raw_points;
  std::vector<double> raw_times;
  double total_duration = 0;
  std::vector<Vec2> smooth_points;
  std::vector<double> smooth_times;
  int event_num = 200;
  core::BeatTime estart_time{1, 0, 1}, eend_time{6, 0, 1};

  // Pointer input; `now` is seconds on any steady clock.
  void press(Vec2 pos, double now);
  void move(Vec2 pos, double now);
  void release(double now);
  void leave(double now) { release(now); }

  // The slider; at least 1. Returns the label "事件数量: %s".
  std::string change_event_num(int value);
  std::string event_num_label() const;

  Vec2 get_position_at(double t) const;
  const BezierPath& path() const { return path_; }

  // What the screen draws, in the screen's own coordinates.
  struct Segment {
    Vec2 a, b;
    float width;
  };
  struct Marker {
    Vec2 at;
    std::array<float, 3> color;
    std::string label;  // "t=0.3"
    Vec2 label_at;      // centre of the label
  };
  struct Drawing {
    const std::vector<Vec2>* raw = nullptr;     // red, 2 wide (while recording)
    const std::vector<Vec2>* smooth = nullptr;  // green, 3 wide (finished)
    const std::vector<Segment>* speed = nullptr;
    const std::vector<Marker>* markers = nullptr;
    Vec2 runner;  // the small marker running along the path once a second
  };
  Drawing drawing(double elapsed_seconds) const;

  // Spans and values of the generated pairs: pair i runs from start + step * i to
  // start + step * (i + 1) and holds the path at t = i / event_num. None when a time of them
  // does not fit a beat time.
  struct Pair {
    core::BeatTime start, end;
    Vec2 point;  // recording-screen coordinates
  };
  std::vector<Pair> pairs() const;

 private:
  void smooth();

  double start_clock_ = 0;
  BezierPath path_;
  std::vector<Segment> segments_;
  std::vector<Marker> markers_;
};

}  // namespace editor
