#pragma once
// Frames of a play view taken apart from the window. On the main thread a snapshot keeps what the
// view would draw (its draw list, where it lands, its texts as glyph triangles from the current
// ImGui context's font atlas); a Rasterizer then draws a snapshot with a software renderer on a
// surface of the video's size. Rasterizers touch neither the window's renderer nor ImGui, so
// several may draw snapshots at once on threads of their own.
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "play/draw_list.h"
#include "play/draw_render.h"

namespace play {
class PlayView;
}

namespace video {

// The font atlas's pixels, copied whenever the window rebuilt it (new glyphs).
struct FontPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::uint64_t generation = 0;
};

struct TextVertex {
  float x, y, u, v;
  std::uint32_t color;  // R G B A bytes, as ImGui packs them
};

struct TextBatch {
  float clip_x0, clip_y0, clip_x1, clip_y1;
  std::uint32_t vertex_offset, index_offset, index_count;
};

struct FrameSnapshot {
  std::int64_t index = 0;
  play::DrawList list;
  play::RenderPlace place;
  std::vector<TextVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<TextBatch> batches;
  std::shared_ptr<const FontPixels> font;
};

// Main thread: what the view draws now (model already updated), for a picture of width x height.
class SnapshotTaker {
 public:
  void take(play::PlayView& view, int width, int height, FrameSnapshot& out);

 private:
  std::shared_ptr<FontPixels> font_;
  void* font_for_ = nullptr;  // the atlas texture id the copy was made for
  std::uint64_t generation_ = 0;
};

class Rasterizer {
 public:
  Rasterizer();
  ~Rasterizer();
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;

  bool open(int width, int height, std::string* error);
  // Draws a snapshot (its list may be trimmed of a background already drawn).
  void draw(FrameSnapshot& frame);
  // The picture as tightly packed rows of width x 4 bytes, B G R A in memory.
  void copy_to(std::uint8_t* out) const;

 private:
  void draw_texts(const FrameSnapshot& frame);
  bool draw_background(FrameSnapshot& frame);

  int width_ = 0, height_ = 0;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* font_ = nullptr;
  std::uint64_t font_generation_ = 0;
  play::DrawListRenderer sprites_;
  // The backdrop and the illustration stand still through a video: drawn once (scaled, tinted,
  // blended: the software renderer's slowest work) and copied under every frame.
  SDL_Surface* background_ = nullptr;
  play::RectCmd background_rect_;
  play::SpriteCmd background_sprite_;
  play::RenderPlace background_place_;
};

}  // namespace video
