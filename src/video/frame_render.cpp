/*
 * Turns the current state of a play view into a finished picture in two stages.
 * SnapshotTaker::take() copies the view's draw list, placement and text triangles into a
 * FrameSnapshot, which shares the copied font atlas by pointer. Rasterizer::draw() lays down the
 * background, renders what is left of the list and puts the texts on top; copy_to() then reads the
 * pixels out. open() has to succeed before anything is drawn. Each Rasterizer keeps its own font
 * texture and background copy, renewed when the snapshot's font generation or background commands
 * differ.
 */
#include "video/frame_render.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "platform/images.h"
#include "play/play_view.h"

namespace video {

void SnapshotTaker::take(play::PlayView& view, int width, int height, FrameSnapshot& out) {
  out.list = view.draw_list();
  play::RenderPlace& at = out.place;
  at.px = view.pixel_scale();
  at.ox = view.origin_x();
  at.oy = view.origin_y();
  at.alpha = view.opacity;
  at.clip = !view.failed();
  at.clip_px = view.picture_pixels();
  // The snapshot may be a recycled one, so the last frame's text goes first; without an ImGui
  // context the batches then stay empty and draw_texts() draws nothing.
  out.vertices.clear();
  out.indices.clear();
  out.batches.clear();
  if (!ImGui::GetCurrentContext()) return;

  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  if (!font_ || font_for_ != atlas->TexID) {
    // The window remakes its atlas texture after a rebuild (new glyphs): copy the new pixels.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    // A new object rather than an overwrite: snapshots still waiting to be drawn hold the old
    // pixels through their shared_ptr, and drawing threads may be reading them.
    auto f = std::make_shared<FontPixels>();
    f->width = w;
    f->height = h;
    if (pixels) f->rgba.assign(pixels, pixels + size_t(w) * h * 4);
    f->generation = ++generation_;
    font_ = std::move(f);
    font_for_ = atlas->TexID;
  }
  out.font = font_;

  // A list of its own, so the texts are not added to a window's list. AllowVtxOffset lets ImGui
  // start a new vertex range when 16-bit indices run out, which is why each batch keeps its vertex
  // offset.
  ImDrawList dl(ImGui::GetDrawListSharedData());
  dl._ResetForNewFrame();
  dl.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
             ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
  dl.PushClipRect(ImVec2(0, 0), ImVec2(float(width), float(height)));
  dl.PushTextureID(atlas->TexID);
  view.draw_texts(&dl);
  out.vertices.resize(size_t(dl.VtxBuffer.Size));
  for (int i = 0; i < dl.VtxBuffer.Size; ++i) {
    const ImDrawVert& v = dl.VtxBuffer[i];
    out.vertices[size_t(i)] = {v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col};
  }
  out.indices.assign(dl.IdxBuffer.Data, dl.IdxBuffer.Data + dl.IdxBuffer.Size);
  for (const ImDrawCmd& cmd : dl.CmdBuffer) {
    if (cmd.UserCallback || cmd.ElemCount == 0) continue;
    out.batches.push_back({cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w,
                           cmd.VtxOffset, cmd.IdxOffset, cmd.ElemCount});
  }
}

Rasterizer::Rasterizer() = default;

Rasterizer::~Rasterizer() {
  // Textures must go before the renderer that made them, and the renderer before the surface it
  // draws on.
  sprites_.clear();
  if (background_) SDL_FreeSurface(background_);
  if (font_) SDL_DestroyTexture(font_);
  if (renderer_) {
    platform::unregister_renderer(renderer_);
    SDL_DestroyRenderer(renderer_);
  }
  if (surface_) SDL_FreeSurface(surface_);
}

bool Rasterizer::open(int width, int height, std::string* error) {
  width_ = width;
  height_ = height;
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    if (error)
      *error = "无法创建 " + std::to_string(width) + "x" + std::to_string(height) +
               " 的画面: " + SDL_GetError();
    return false;
  }
  platform::register_renderer(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  return true;
}

void Rasterizer::draw_texts(const FrameSnapshot& f) {
  if (f.batches.empty() || !f.font) return;
  // A texture belongs to one renderer, so each Rasterizer uploads the atlas itself, and again only
  // when the snapshot carries another generation.
  if (!font_ || font_generation_ != f.font->generation) {
    if (font_) SDL_DestroyTexture(font_);
    font_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                              f.font->width, f.font->height);
    if (!font_) return;
    SDL_UpdateTexture(font_, nullptr, f.font->rgba.data(), 4 * f.font->width);
    SDL_SetTextureBlendMode(font_, SDL_BLENDMODE_BLEND);
    font_generation_ = f.font->generation;
  }
  // As the window's ImGui backend draws a list, with this renderer's copy of the atlas.
  for (const TextBatch& b : f.batches) {
    const float x0 = std::max(b.clip_x0, 0.f), y0 = std::max(b.clip_y0, 0.f);
    const float x1 = std::min(b.clip_x1, float(width_)), y1 = std::min(b.clip_y1, float(height_));
    if (x1 <= x0 || y1 <= y0) continue;
    SDL_Rect clip{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    SDL_RenderSetClipRect(renderer_, &clip);
    // Indices count from the batch's vertex offset, so the pointer moves there and the vertex
    // count shrinks to match: with 70000 vertices and an offset of 65000, 5000 remain.
    const TextVertex* v = f.vertices.data() + b.vertex_offset;
    SDL_RenderGeometryRaw(
        renderer_, font_, &v->x, sizeof(TextVertex), reinterpret_cast<const SDL_Color*>(&v->color),
        sizeof(TextVertex), &v->u, sizeof(TextVertex), int(f.vertices.size() - b.vertex_offset),
        f.indices.data() + b.index_offset, int(b.index_count), sizeof(std::uint16_t));
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
}

namespace {

bool same(const play::Rgba& a, const play::Rgba& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}
bool same(const play::RectCmd& a, const play::RectCmd& b) {
  return a.rect.x == b.rect.x && a.rect.y == b.rect.y && a.rect.w == b.rect.w &&
         a.rect.h == b.rect.h && same(a.color, b.color) && a.overlay == b.overlay;
}
bool same(const play::SpriteCmd& a, const play::SpriteCmd& b) {
  return a.picture == b.picture && a.sx == b.sx && a.sy == b.sy && a.sw == b.sw && a.sh == b.sh &&
         a.cx == b.cx && a.cy == b.cy && a.w == b.w && a.h == b.h && a.angle == b.angle &&
         a.flip_v == b.flip_v && same(a.color, b.color);
}
bool same(const play::RenderPlace& a, const play::RenderPlace& b) {
  return a.px == b.px && a.ox == b.ox && a.oy == b.oy && a.clip == b.clip && a.alpha == b.alpha &&
         a.clip_px.x == b.clip_px.x && a.clip_px.y == b.clip_px.y && a.clip_px.w == b.clip_px.w &&
         a.clip_px.h == b.clip_px.h;
}

}  // namespace

bool Rasterizer::draw_background(FrameSnapshot& f) {
  // The view's list opens with its backdrop, then the illustration over the whole picture.
  const play::DrawList& l = f.list;
  if (l.order.size() < 2 || l.order[0].kind != play::DrawItem::Kind::Rect ||
      l.order[1].kind != play::DrawItem::Kind::Sprite)
    return false;
  const play::RectCmd& rect = l.rects[l.order[0].index];
  const play::SpriteCmd& ill = l.sprites[l.order[1].index];
  const double px = f.place.px;
  // The illustration's edges in pixels, from its centre and size in view units; abs() keeps them
  // in order for a negative size. With px 2, ox 0, cx 480 and w 960, x0 is 0 and x1 is 1920, which
  // just covers a clip of that width.
  const double x0 = f.place.ox + (ill.cx - std::abs(ill.w) / 2) * px;
  const double y0 = f.place.oy + (ill.cy - std::abs(ill.h) / 2) * px;
  const double x1 = x0 + std::abs(ill.w) * px, y1 = y0 + std::abs(ill.h) * px;
  const play::Rect& c = f.place.clip_px;
  // Without an unrotated picture over the whole clip area the list stays untouched, and draw()
  // clears the surface and renders all of it.
  if (!ill.picture || ill.angle != 0 || !f.place.clip || x0 > c.x || y0 > c.y || x1 < c.x + c.w ||
      y1 < c.y + c.h)
    return false;
  const bool cached = background_ && same(rect, background_rect_) &&
                      same(ill, background_sprite_) && same(f.place, background_place_);
  if (!cached) {
    play::DrawList head;
    head.view_w = l.view_w;
    head.view_h = l.view_h;
    head.rect(rect.rect, rect.color, rect.overlay);
    head.sprite() = ill;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    sprites_.render(renderer_, head, f.place);
    // The renderer queues its commands; without the flush the blit below could copy pixels not
    // drawn yet.
    SDL_RenderFlush(renderer_);
    if (!background_)
      background_ =
          SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, surface_->format->format);
    if (!background_) return false;
    // No blending, so the copy takes colour and alpha as they are instead of mixing with what the
    // target held.
    SDL_SetSurfaceBlendMode(surface_, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(surface_, nullptr, background_, nullptr);
    background_rect_ = rect;
    background_sprite_ = ill;
    background_place_ = f.place;
  } else {
    SDL_SetSurfaceBlendMode(background_, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(background_, nullptr, surface_, nullptr);
  }
  // Only the order entries go; rects and sprites keep their places because the remaining entries
  // refer to them by index.
  f.list.order.erase(f.list.order.begin(), f.list.order.begin() + 2);
  return true;
}

void Rasterizer::draw(FrameSnapshot& f) {
  if (!renderer_) return;
  if (!draw_background(f)) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  sprites_.render(renderer_, f.list, f.place);
  draw_texts(f);
  SDL_RenderFlush(renderer_);
}

void Rasterizer::copy_to(std::uint8_t* out) const {
  if (!surface_) return;
  const size_t row = size_t(width_) * 4;
  const auto* px = static_cast<const std::uint8_t*>(surface_->pixels);
  // Row by row, since the surface's pitch may be larger than width x 4 while out has no padding;
  // out must hold width x height x 4 bytes.
  for (int y = 0; y < height_; ++y)
    std::memcpy(out + row * y, px + size_t(surface_->pitch) * y, row);
}

}  // namespace video
