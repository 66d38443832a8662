/*
 * Draws a DrawList in two passes: render sends sprites and plain rectangles to the SDL renderer in
 * list order, and render_texts adds texts and overlay rectangles to an ImGui draw list. For the
 * texts to end up on top, the ImGui list has to be shown after the SDL pass. Both turn a view
 * position into window pixels as offset plus position times px, and multiply each item's alpha by
 * that of the place. A sprite's texture is made from its Picture on first use and cached for the
 * current renderer.
 */
#include "play/draw_render.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/fonts.h"

namespace play {

namespace {

// Rounds to the nearest step, so 0.5 gives 128. NaN and infinity give 0, as lround has no defined
// result for them.
Uint8 byte(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

ImU32 im_color(const Rgba& c) { return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a)); }

// Whole pixels covered by r (window pixels), empty when r is.
SDL_Rect pixel_rect(const Rect& r) {
  if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.w) || !std::isfinite(r.h))
    return {0, 0, 0, 0};
  // Rounds the edges, not the width, so rectangles that share an edge leave no gap. x 10.4 with
  // width 5.3 covers 10 to 16, six pixels, where rounding the width would give five.
  const int x0 = int(std::lround(r.x)), y0 = int(std::lround(r.y));
  const int x1 = int(std::lround(r.x + r.w)), y1 = int(std::lround(r.y + r.h));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// True for empty text. Control characters such as line breaks are skipped, since they need no
// glyph.
bool has_glyphs(ImFont* font, const std::string& text) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    unsigned int c = 0;
    int n = ImTextCharFromUtf8(&c, p, end);
    if (n <= 0) break;
    p += n;
    if (c >= 0x20 && !font->FindGlyphNoFallback(static_cast<ImWchar>(c))) return false;
  }
  return true;
}

}  // namespace

PictureRef picture_from_file(const std::string& path, std::string* error) {
  platform::SurfacePtr s = platform::load_surface(path, error);
  if (!s) return nullptr;
  auto pic = std::make_shared<Picture>();
  pic->width = s->w;
  pic->height = s->h;
  pic->path = path;
  // The Picture takes over the surface and frees it with SDL_FreeSurface. texture_for casts data
  // back to SDL_Surface*, so nothing else may be stored there.
  pic->data = std::shared_ptr<SDL_Surface>(s.release(), SDL_FreeSurface);
  return pic;
}

SDL_Texture* DrawListRenderer::texture_for(SDL_Renderer* renderer, const Picture* pic) {
  // SDL textures belong to the renderer that made them, so a new renderer empties the cache.
  if (renderer != renderer_) {
    textures_.clear();
    renderer_ = renderer;
  }
  auto it = textures_.find(pic);
  if (it == textures_.end()) {
    std::shared_ptr<platform::Texture> tex;
    if (pic->data)
      tex = platform::make_texture(renderer, static_cast<SDL_Surface*>(pic->data.get()));
    // A failed or missing texture is stored as null, so it is not tried again each frame.
    it = textures_.emplace(pic, std::move(tex)).first;
  }
  return it->second ? it->second->get() : nullptr;
}

void DrawListRenderer::render(SDL_Renderer* renderer, const DrawList& list, double px) {
  RenderPlace at;
  at.px = px;
  render(renderer, list, at);
}

void DrawListRenderer::render(SDL_Renderer* renderer, const DrawList& list, const RenderPlace& at) {
  const double px = at.px, ox = at.ox, oy = at.oy;
  const double alpha = std::isfinite(at.alpha) ? std::clamp(at.alpha, 0.0, 1.0) : 1.0;
  if (alpha <= 0) return;
  SDL_Rect old_clip{};
  const bool had_clip = SDL_RenderIsClipEnabled(renderer);
  if (had_clip) SDL_RenderGetClipRect(renderer, &old_clip);
  if (at.clip) {
    SDL_Rect c = pixel_rect(at.clip_px);
    // Leaves before the renderer's clip is changed, so there is nothing to restore.
    if (c.w <= 0 || c.h <= 0) return;
    SDL_RenderSetClipRect(renderer, &c);
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  for (const DrawItem& item : list.order) {
    if (item.kind == DrawItem::Kind::Rect) {
      const RectCmd& r = list.rects[item.index];
      // Overlay rectangles must cover the texts, so render_texts draws them.
      if (r.overlay) continue;
      SDL_SetRenderDrawColor(renderer, byte(r.color.r), byte(r.color.g), byte(r.color.b),
                             byte(r.color.a * alpha));
      SDL_FRect rect{float(ox + r.rect.x * px), float(oy + r.rect.y * px), float(r.rect.w * px),
                     float(r.rect.h * px)};
      SDL_RenderFillRectF(renderer, &rect);
      continue;
    }
    const SpriteCmd& s = list.sprites[item.index];
    if (!s.picture || s.color.a <= 0) continue;
    SDL_Texture* tex = texture_for(renderer, s.picture);
    if (!tex) continue;
    const double w = std::abs(s.w) * px, h = std::abs(s.h) * px;
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) continue;
    int flip = SDL_FLIP_NONE;
    if (s.w < 0) flip |= SDL_FLIP_HORIZONTAL;
    // A negative height and flip_v cancel each other out.
    if ((s.h < 0) != s.flip_v) flip |= SDL_FLIP_VERTICAL;
    // The texture is shared by all sprites with this picture and keeps its last colour and alpha,
    // so both are set each time.
    SDL_SetTextureColorMod(tex, byte(s.color.r), byte(s.color.g), byte(s.color.b));
    SDL_SetTextureAlphaMod(tex, byte(s.color.a * alpha));
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // A source width or height of 0 means the picture's full size.
    SDL_Rect src{s.sx, s.sy, s.sw ? s.sw : s.picture->width, s.sh ? s.sh : s.picture->height};
    // SDL wants the top left corner: with ox 10, cx 100, px 2 and a width of 80 pixels, x is 10 +
    // 200 - 40 = 170. The null centre below makes SDL turn the sprite about its middle.
    SDL_FRect dst{float(ox + s.cx * px - w / 2), float(oy + s.cy * px - h / 2), float(w), float(h)};
    SDL_RenderCopyExF(renderer, tex, &src, &dst, std::isfinite(s.angle) ? s.angle : 0.0, nullptr,
                      static_cast<SDL_RendererFlip>(flip));
  }
  // Puts back the caller's clip; null switches clipping off.
  SDL_RenderSetClipRect(renderer, had_clip ? &old_clip : nullptr);
}

void DrawListRenderer::render_texts(ImDrawList* dl, ImFont* large, const DrawList& list, double px,
                                    ImFont* small) {
  RenderPlace at;
  at.px = px;
  render_texts(dl, large, list, at, small);
}

void DrawListRenderer::render_texts(ImDrawList* dl, ImFont* large, const DrawList& list,
                                    const RenderPlace& at, ImFont* small) {
  if (!dl || !large) return;
  const double px = at.px, ox = at.ox, oy = at.oy;
  const double alpha = std::isfinite(at.alpha) ? std::clamp(at.alpha, 0.0, 1.0) : 1.0;
  if (alpha <= 0) return;
  if (at.clip) {
    const Rect& c = at.clip_px;
    // The final true intersects this with the clip already in force instead of replacing it.
    dl->PushClipRect(ImVec2(float(c.x), float(c.y)), ImVec2(float(c.x + c.w), float(c.y + c.h)),
                     true);
  }
  auto draw_text = [&](const TextCmd& t) {
    ImFont* font = large;
    // One missing glyph moves the whole text to the small font. If that lacks one as well, the
    // text is still drawn this frame with the font's fallback glyph.
    if (!has_glyphs(large, t.text)) {
      font = small ? small : large;
      // A chart's own text: have its glyphs added to the atlas for the next frame.
      if (!has_glyphs(font, t.text)) platform::fonts::request_text(t.text);
    }
    // A zero scale_y must stop here, because the x scale below is divided by it.
    if (t.color.a <= 0 || t.text.empty() || !(t.scale_y != 0) || !std::isfinite(t.scale_y)) return;
    const float size = float(t.size * std::abs(t.scale_y) * px);
    if (!(size > 0.5f) || !std::isfinite(size)) return;
    const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, 0, t.text.c_str());
    const float ax = float(ox + t.x * px), ay = float(oy + t.y * px);
    float x0 = ax - ext.x / 2;
    if (t.anchor == Anchor::Left) x0 = ax;
    if (t.anchor == Anchor::Right) x0 = ax - ext.x;
    // Remembers where this text's vertices begin, so that earlier ones in the shared buffer are
    // not moved.
    const int first = dl->VtxBuffer.Size;
    Rgba tint = t.color;
    tint.a *= alpha;
    dl->AddText(font, size, ImVec2(x0, ay - ext.y / 2), im_color(tint), t.text.c_str());
    // Scale x relative to y and turn about the anchor, on the vertices just added.
    const double rx = t.scale_x / std::abs(t.scale_y);
    const double a = std::isfinite(t.angle) ? t.angle * 3.14159265358979323846 / 180 : 0;
    // The font size already includes scale_y, so only the ratio is left for x: scale_x 3 with
    // scale_y 1.5 gives 2. Most upright text needs neither step.
    if (rx == 1 && a == 0) return;
    const double c = std::cos(a), s = std::sin(a);
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
      ImVec2& p = dl->VtxBuffer[i].pos;
      const double dx = (p.x - ax) * rx, dy = p.y - ay;
      // With y pointing down, a positive angle turns clockwise: at 90 degrees a vertex 10 to the
      // right of the anchor moves to 10 below it.
      p.x = float(ax + dx * c - dy * s);
      p.y = float(ay + dx * s + dy * c);
    }
  };
  // The three loops set the layers: normal texts, overlay rectangles over them, then the overlay's
  // own texts.
  for (const TextCmd& t : list.texts)
    if (!t.overlay) draw_text(t);
  for (const RectCmd& r : list.rects)
    if (r.overlay) {
      Rgba c = r.color;
      c.a *= alpha;
      dl->AddRectFilled(
          ImVec2(float(ox + r.rect.x * px), float(oy + r.rect.y * px)),
          ImVec2(float(ox + (r.rect.x + r.rect.w) * px), float(oy + (r.rect.y + r.rect.h) * px)),
          im_color(c), float(14 * px));
    }
  for (const TextCmd& t : list.texts)
    if (t.overlay) draw_text(t);
  if (at.clip) dl->PopClipRect();
}

}  // namespace play
