#pragma once
// Puts a DrawList on the screen: sprites and rectangles through SDL_Renderer, texts (and the
// overlay above them) through ImGui's background draw list, whose glyphs carry the CJK font.
#include <SDL.h>

#include <memory>
#include <unordered_map>

#include "platform/images.h"
#include "play/draw_list.h"

struct ImDrawList;
struct ImFont;

namespace play {

// A picture decoded by the platform: its surface lives in Picture::data.
PictureRef picture_from_file(const std::string& path, std::string* error = nullptr);

// Where a list lands in the window.
struct RenderPlace {
  double px = 1;          // pixels per view unit
  double ox = 0, oy = 0;  // window pixel of view unit (0, 0)
  bool clip = false;      // keep everything inside clip_px (window pixels)
  Rect clip_px;
  double alpha = 1;  // multiplies every item's opacity
};

class DrawListRenderer {
 public:
  // Sprites and non-overlay rectangles, in order. px: pixels per view unit.
  void render(SDL_Renderer* renderer, const DrawList& list, double px);
  void render(SDL_Renderer* renderer, const DrawList& list, const RenderPlace& at);
  // Texts, then overlay rectangles and their texts; call between ImGui::NewFrame and Render.
  // Texts whose glyphs the large font lacks (a chart's own title) fall back to `small`.
  void render_texts(ImDrawList* dl, ImFont* font, const DrawList& list, double px,
                    ImFont* small = nullptr);
  void render_texts(ImDrawList* dl, ImFont* font, const DrawList& list, const RenderPlace& at,
                    ImFont* small = nullptr);
  void clear() { textures_.clear(); }

 private:
  SDL_Texture* texture_for(SDL_Renderer* renderer, const Picture* pic);
  std::unordered_map<const Picture*, std::shared_ptr<platform::Texture>> textures_;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace play
