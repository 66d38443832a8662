/*
 * Renders small draw lists through DrawListRenderer into an SDL surface in memory and reads single
 * pixels back, so no window is needed. Each test fills a DrawList in view units, renders it at a
 * scale of 2 and compares colours at chosen pixels. Those pixels are twice the view coordinates,
 * which ties every sample point to the scale passed to render.
 */
#include "play/draw_render.h"

#include <gtest/gtest.h>

namespace {

struct Canvas {
  Canvas(int w, int h) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  // The software renderer draws into the surface, so it has to go first.
  ~Canvas() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  SDL_Color at(int x, int y) const {
    // Pitch is in bytes and a pixel is 4 bytes, so pitch / 4 is the row length in pixels,
    // including any padding.
    Uint32 p = static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x];
    SDL_Color c;
    SDL_GetRGBA(p, surface->format, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
  SDL_Surface* surface;
  SDL_Renderer* renderer;
};

// Left half red, right half blue.
play::PictureRef two_tone() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
  Uint32* px = static_cast<Uint32*>(s->pixels);
  px[0] = SDL_MapRGBA(s->format, 255, 0, 0, 255);
  px[1] = SDL_MapRGBA(s->format, 0, 0, 255, 255);
  auto pic = std::make_shared<play::Picture>();
  pic->width = 2;
  pic->height = 1;
  // The picture takes over the surface and frees it with its last reference. The sprites hold only
  // a raw pointer, so the PictureRef must outlive the rendering.
  pic->data = std::shared_ptr<SDL_Surface>(s, SDL_FreeSurface);
  return pic;
}

TEST(DrawRender, FlipsRotatesTintsAndScalesToPixels) {
  auto pic = two_tone();
  struct Case {
    const char* what;
    double angle;
    double w;
    bool flip_v;
    play::Rgba color;
    SDL_Color left, right;
  };
  for (const Case& c : {
           Case{"plain", 0, 40, false, {}, {255, 0, 0, 255}, {0, 0, 255, 255}},
           Case{
               "mirrored by negative width", 0, -40, false, {}, {0, 0, 255, 255}, {255, 0, 0, 255}},
           Case{"half turn", 180, 40, false, {}, {0, 0, 255, 255}, {255, 0, 0, 255}},
           Case{"tinted", 0, 40, false, {1, 0, 1, 1}, {255, 0, 0, 255}, {0, 0, 255, 255}},
           Case{"tint removes red", 0, 40, false, {0, 1, 1, 1}, {0, 0, 0, 255}, {0, 0, 255, 255}},
       }) {
    Canvas canvas(100, 50);
    play::DrawList list;
    play::SpriteCmd& s = list.sprite();
    s.picture = pic.get();
    s.sw = 2;
    s.sh = 1;
    // View units at 2 px each: centre (25, 12.5) -> pixel (50, 25).
    s.cx = 25;
    s.cy = 12.5;
    s.w = c.w;
    s.h = 10;
    s.angle = c.angle;
    s.flip_v = c.flip_v;
    s.color = c.color;
    play::DrawListRenderer r;
    r.render(canvas.renderer, list, 2.0);
    // A 40 by 10 sprite covers 80 by 20 pixels around (50, 25): x from 10 to 90, y from 15 to 35.
    // So x 20 and 80 fall well inside the two halves, and (50, 2) lies above the box.
    SDL_Color l = canvas.at(20, 25), rt = canvas.at(80, 25), out = canvas.at(50, 2);
    EXPECT_EQ((std::array<int, 3>{l.r, l.g, l.b}),
              (std::array<int, 3>{c.left.r, c.left.g, c.left.b}))
        << c.what;
    EXPECT_EQ((std::array<int, 3>{rt.r, rt.g, rt.b}),
              (std::array<int, 3>{c.right.r, c.right.g, c.right.b}))
        << c.what;
    EXPECT_EQ(out.r + out.g + out.b, 0) << c.what << ": drawn outside its box";
  }
}

TEST(DrawRender, RectsInOrderAndOverlaySkipped) {
  Canvas canvas(40, 40);
  play::DrawList list;
  list.rect({0, 0, 20, 20}, {1, 0, 0, 1});
  list.rect({5, 5, 10, 10}, {0, 1, 0, 1});        // above the red one
  list.rect({0, 0, 20, 20}, {0, 0, 1, 1}, true);  // overlay: drawn with the texts, not here
  play::DrawListRenderer r;
  r.render(canvas.renderer, list, 2.0);
  // In pixels red covers 0 to 40 and green 10 to 30, so (4, 4) sees red alone and (20, 20) sees
  // green on top. Had the overlay been drawn here, the last check would read blue 255.
  EXPECT_EQ(canvas.at(4, 4).r, 255);
  EXPECT_EQ(canvas.at(20, 20).g, 255);
  EXPECT_EQ(canvas.at(20, 20).b, 0);
}

}  // namespace
