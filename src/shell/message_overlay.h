#pragma once
// The on-screen half of the message list: panels stacked from the top-right corner, each with
// a bar that fills over its life, then slides out. A tap dismisses a panel at once.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/messages.h"
#include "shell/anim.h"

namespace shell {

class MessageOverlay {
 public:
  static constexpr double kSlide = 0.5;

  struct Panel {
    std::uint64_t serial = 0;
    std::string text;
    std::uint32_t color = 0xffffff;
    double life = 5;
    double age = 0;
    float width = 0, height = 0;
    Anim x, y;
    double bar = 0;  // 0..100
    bool leaving = false;
    bool pressed = false;  // dismissed by a tap: already out of the list
  };

  // (text) -> panel size; the drawing code measures wrapped text, tests give a fixed size.
  using Measure = std::function<void(const std::string&, float* w, float* h)>;

  explicit MessageOverlay(core::DebugLayerService* layer = nullptr) : layer_(layer) {}
  void set_layer(core::DebugLayerService* layer) { layer_ = layer; }

  // Picks up new messages, runs the animations, drops panels whose slide has ended.
  void update(double dt, const Measure& measure);
  // A press at (x, y) relative to the container origin (the window's top-right corner).
  // Returns true when it hit a panel, which is then dismissed.
  bool press(float x, float y);
  bool press_serial(std::uint64_t serial);
  void clear() { panels_.clear(); }

  const std::vector<Panel>& panels() const { return panels_; }

 private:
  void restack();
  Panel* find(std::uint64_t serial);

  core::DebugLayerService* layer_;
  std::vector<Panel> panels_;
};

// The one overlay of the run, over DebugLayer; the frame loop draws it above every screen.
MessageOverlay& message_overlay();

// The container's top edge in window pixels (0 by default): a screen with a row of controls
// along its top puts the stack below them, so messages never cover those controls. On the
// left, panels stand at the window's left edge and slide out to the left (the library keeps
// its buttons on the right).
void set_message_top(float y, bool left = false);
// The container's right edge in window pixels (the window's right edge by default, and again
// after every set_message_top): a screen with a panel along its right side stacks messages
// beside it.
void set_message_right(float x);
float message_right();
float message_top();
bool message_left();

// Draws the overlay with ImGui's foreground list and feeds it presses; call once per frame.
// Returns true when a press this frame was taken by a panel.
bool draw_message_overlay(MessageOverlay& overlay, double dt);

}  // namespace shell
