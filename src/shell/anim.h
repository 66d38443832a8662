#pragma once
// A tiny value animation for the shell's own state (panels, pop-ups, sub-screens), so the models
// stay testable without the frame loop.
#include <algorithm>
#include <cmath>

namespace shell {

enum class Curve { Linear, CircInOut, CircOut, CubicOut };

inline double curve(Curve c, double t) {
  t = std::clamp(t, 0.0, 1.0);
  switch (c) {
    case Curve::Linear:
      return t;
    case Curve::CircInOut:
      return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                     : (std::sqrt(std::max(0.0, 1 - std::pow(-2 * t + 2, 2))) + 1) / 2;
    case Curve::CircOut:
      return std::sqrt(1 - (t - 1) * (t - 1));
    case Curve::CubicOut:
      return 1 - std::pow(1 - t, 3);
  }
  return t;
}

// Moves one value from where it is to a target over a duration.
struct Anim {
  double from = 0, to = 0, value = 0;
  double duration = 0, elapsed = 0;
  Curve kind = Curve::Linear;
  bool running = false;

  void set(double v) {
    value = from = to = v;
    running = false;
  }
  void start(double target, double seconds, Curve c) {
    from = value;
    to = target;
    duration = seconds;
    elapsed = 0;
    kind = c;
    running = true;
    if (seconds <= 0) finish();
  }
  // True on the frame it finishes.
  bool advance(double dt) {
    if (!running) return false;
    elapsed += dt;
    if (elapsed >= duration) {
      finish();
      return true;
    }
    value = from + (to - from) * curve(kind, elapsed / duration);
    return false;
  }
  void finish() {
    value = to;
    running = false;
  }
};

}  // namespace shell
