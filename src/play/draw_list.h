#pragma once
// What one frame of the play screen draws, in view units (the view is 1080 units high), built
// without touching the renderer so a frame's CPU cost can be measured and a headless render
// draws exactly what the window shows.
#include <cstdint>
#include <string>
#include <vector>

#include "play/hud.h"
#include "play/skin.h"

namespace play {

struct SpriteCmd {
  const Picture* picture = nullptr;
  // Source rectangle in image pixels.
  int sx = 0, sy = 0, sw = 0, sh = 0;
  // Centre, size on screen (view units) and clockwise angle in degrees about the centre.
  double cx = 0, cy = 0, w = 0, h = 0;
  double angle = 0;
  bool flip_v = false;
  Rgba color;
};

struct RectCmd {
  Rect rect;
  Rgba color;
  bool overlay = false;  // drawn after the texts (the pause menu)
};

struct TextCmd {
  std::string text;
  double x = 0, y = 0;  // anchor point
  double size = 32;     // glyph height in view units
  double angle = 0;
  double scale_x = 1, scale_y = 1;
  Anchor anchor = Anchor::Center;
  Rgba color;
  bool overlay = false;
};

// Items are drawn in the order they were added: sprites and rectangles share one list so the
// drawing order holds across kinds; texts go on top (they are HUD and line texts).
struct DrawItem {
  enum class Kind : std::uint8_t { Sprite, Rect } kind;
  std::uint32_t index;
};

struct DrawList {
  std::vector<DrawItem> order;
  std::vector<SpriteCmd> sprites;
  std::vector<RectCmd> rects;
  std::vector<TextCmd> texts;
  double view_w = kChartHeight * 16 / 9, view_h = kChartHeight;

  void clear() {
    order.clear();
    sprites.clear();
    rects.clear();
    texts.clear();
  }
  SpriteCmd& sprite() {
    order.push_back({DrawItem::Kind::Sprite, static_cast<std::uint32_t>(sprites.size())});
    return sprites.emplace_back();
  }
  void rect(const Rect& r, const Rgba& c, bool overlay = false) {
    order.push_back({DrawItem::Kind::Rect, static_cast<std::uint32_t>(rects.size())});
    rects.push_back({r, c, overlay});
  }
  TextCmd& text() { return texts.emplace_back(); }
};

}  // namespace play
