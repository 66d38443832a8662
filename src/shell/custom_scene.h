/*
 * Runs a panel's slide and fade from two animations that the owner must advance each frame;
 * closing only starts them, and the panel stays visible until the slide ends.
 */
#pragma once
// Sub-screens that slide in from the right and fade (options, tutorials, credits).
#include "shell/anim.h"

namespace shell {

class CustomScene {
 public:
  virtual ~CustomScene() = default;
  virtual void open() {
    visible_ = true;
    // Set before start, because start animates from the current value.
    opacity_.set(0);
    x_.set(100);
    x_.start(0, 0.4, Curve::CircOut);
    opacity_.start(1, 0.3, Curve::CircOut);
    closing_ = false;
  }
  virtual void close() {
    closing_ = true;
    x_.start(100, 0.4, Curve::CircOut);
    opacity_.start(0, 0.3, Curve::CircOut);
  }
  void exit() { close(); }
  void advance(double dt) {
    opacity_.advance(dt);
    x_.advance(dt);
    // Waits for the 0.4 s slide, which outlasts the 0.3 s fade.
    if (closing_ && !x_.running) {
      closing_ = false;
      visible_ = false;
    }
  }
  bool visible() const { return visible_; }
  bool animating() const { return x_.running || opacity_.running; }
  float x() const { return static_cast<float>(x_.value); }
  float opacity() const { return static_cast<float>(opacity_.value); }

 private:
  bool visible_ = false;
  bool closing_ = false;
  Anim x_, opacity_;
};

}  // namespace shell
