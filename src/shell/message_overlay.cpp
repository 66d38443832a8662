/*
 * Keeps one panel per listed message, matched by serial. update() adds panels for new messages,
 * ages them, slides expired ones out, then erases both the panel and its message. A press takes
 * the message out of the list at once and leaves its panel to finish the slide alone. Vertical
 * slots follow the order of the layer's list, not of panels_.
 */
#include "shell/message_overlay.h"

#include <algorithm>

#include "platform/fonts.h"

namespace shell {

namespace {
float g_top = 0;
bool g_left = false;
float g_right = -1;  // below 0: the window's right edge
}  // namespace

void set_message_top(float y, bool left) {
  g_top = y;
  g_left = left;
  // Call set_message_right after set_message_top, since an edge set earlier is dropped here.
  g_right = -1;
}
void set_message_right(float x) { g_right = x; }
float message_right() { return g_right; }
float message_top() { return g_top; }
bool message_left() { return g_left; }

MessageOverlay& message_overlay() {
  static MessageOverlay overlay(&DebugLayer);
  return overlay;
}

MessageOverlay::Panel* MessageOverlay::find(std::uint64_t serial) {
  for (auto& p : panels_)
    if (p.serial == serial) return &p;
  return nullptr;
}

void MessageOverlay::restack() {
  if (!layer_) return;
  // Panels of height 60 and 40 get y targets 5 and 85 (5 + 60 + 20). A pressed panel has no listed
  // message, so it takes no slot.
  double y = 5;
  for (const auto& m : layer_->all) {
    Panel* p = find(m.serial);
    if (!p) continue;
    p->y.start(y, kSlide, Curve::CircInOut);
    y += p->height + 20;
  }
}

void MessageOverlay::update(double dt, const Measure& measure) {
  if (!layer_) return;
  bool added = false;
  // New messages stand at the front of the list; place them just above the container.
  for (const auto& m : layer_->all) {
    if (find(m.serial)) continue;
    platform::fonts::request_text(m.text);  // paths and names from anywhere
    Panel p;
    p.serial = m.serial;
    p.text = m.text;
    p.color = m.color;
    // A life of zero or less would break the division that yields bar.
    p.life = m.life > 0 ? m.life : 0.01;
    p.age = m.age;
    measure(p.text, &p.width, &p.height);
    // x is the panel's left edge measured from the container's right edge, so this rests it 5
    // inside.
    p.x.set(-p.width - 5);
    p.y.set(-p.height - 20);
    panels_.push_back(std::move(p));
    added = true;
  }
  if (added) restack();

  std::vector<std::uint64_t> gone;
  for (auto& p : panels_) {
    p.y.advance(dt);
    if (!p.leaving) {
      p.age += dt;
      p.bar = std::min(100.0, p.age / p.life * 100.0);
      if (p.age >= p.life) {
        p.leaving = true;
        p.x.start(50, kSlide, Curve::CircInOut);
      }
    } else if (p.x.advance(dt) || !p.x.running) {
      gone.push_back(p.serial);
    }
  }
  // Messages that went out of the list by other hands (a reset) go too.
  for (auto& p : panels_) {
    // A pressed panel is unlisted by design; without this skip it would vanish before its slide
    // ends.
    if (p.pressed) continue;
    bool listed = std::any_of(layer_->all.begin(), layer_->all.end(),
                              [&](const core::Message& m) { return m.serial == p.serial; });
    if (!listed) gone.push_back(p.serial);
  }
  // Erasing waits until the loops over panels_ are over. A serial collected twice does no harm, as
  // the second pass matches nothing.
  for (auto serial : gone) {
    std::erase_if(layer_->all, [&](const core::Message& m) { return m.serial == serial; });
    std::erase_if(panels_, [&](const Panel& p) { return p.serial == serial; });
  }
  // The age goes back into the message so that a panel rebuilt after clear() resumes from it.
  for (auto& m : layer_->all)
    if (Panel* p = find(m.serial)) m.age = p->age;
}

bool MessageOverlay::press(float x, float y) {
  for (auto& p : panels_) {
    if (p.pressed) continue;
    float px = static_cast<float>(p.x.value), py = static_cast<float>(p.y.value);
    if (x < px || x > px + p.width || y < py || y > py + p.height) continue;
    return press_serial(p.serial);
  }
  return false;
}

bool MessageOverlay::press_serial(std::uint64_t serial) {
  if (!layer_) return false;
  for (auto& p : panels_) {
    if (p.pressed || p.serial != serial) continue;
    p.pressed = true;
    p.leaving = true;
    p.bar = 100;
    // This has to precede restack(), or the dismissed message would still reserve its slot.
    std::erase_if(layer_->all, [&](const core::Message& m) { return m.serial == p.serial; });
    p.x.start(50, kSlide, Curve::CircInOut);
    restack();
    return true;
  }
  return false;
}

}  // namespace shell
