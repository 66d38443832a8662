#pragma once
// What one frame of the play screen draws, in view units (the view is 1080 units high), built
// without touching the renderer so a frame's CPU cost can be measured and a headless render
// draws exactly what the window shows.
#include <cstdint>
#include <string>
#include <string_view>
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

// At most this many characters of a text are drawn (and shaped); a longer one ends in "…".
inline constexpr size_t kMaxDrawnChars = 256;

inline std::string capped_text(std::string_view utf8) {
  size_t i = 0;
  for (size_t chars = 0; i < utf8.size() && chars < kMaxDrawnChars; ++chars) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    i += c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  if (i >= utf8.size()) return std::string(utf8);
  return std::string(utf8.substr(0, i)) + "…";
}

}  // namespace play
