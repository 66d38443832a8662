#pragma once
// A play view drawn into a picture of its own: a software renderer on a surface of the video's
// size, with the view's texts drawn from the current ImGui context's font atlas. It never touches
// the window's renderer, so frames of any size can be taken while the window shows something
// else. Main thread (the font atlas belongs to it).
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

struct ImDrawList;

namespace play {
class PlayView;
}

namespace video {

class FrameRenderer {
 public:
  FrameRenderer();
  ~FrameRenderer();
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  bool open(int width, int height, std::string* error);
  int width() const { return width_; }
  int height() const { return height_; }

  // Draws the view as it stands (placed over the whole picture, model already updated).
  void draw(play::PlayView& view);
  // The picture: 32-bit pixels, B G R A in memory (SDL's ARGB8888), rows of pitch() bytes.
  const std::uint8_t* pixels() const;
  int pitch() const;
  // The picture as tightly packed rows of width x 4 bytes.
  void copy_to(std::uint8_t* out) const;

 private:
  void draw_texts(play::PlayView& view);
  void update_font_texture();

  int width_ = 0, height_ = 0;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* font_ = nullptr;
  void* font_for_ = nullptr;  // the atlas texture id the copy was made for
  std::unique_ptr<ImDrawList> list_;
};

}  // namespace video
