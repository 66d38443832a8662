#include "video/frame_render.h"

#include <imgui.h>

#include <cstring>

#include "platform/images.h"
#include "play/play_view.h"

namespace video {

FrameRenderer::FrameRenderer() = default;

FrameRenderer::~FrameRenderer() {
  list_.reset();
  if (font_) SDL_DestroyTexture(font_);
  if (renderer_) {
    platform::unregister_renderer(renderer_);
    SDL_DestroyRenderer(renderer_);
  }
  if (surface_) SDL_FreeSurface(surface_);
}

bool FrameRenderer::open(int width, int height, std::string* error) {
  width_ = width;
  height_ = height;
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (!renderer_) {
    if (error)
      *error = std::string("无法创建 ") + std::to_string(width) + "x" + std::to_string(height) +
               " 的画面: " + SDL_GetError();
    return false;
  }
  platform::register_renderer(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  return true;
}

void FrameRenderer::update_font_texture() {
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // The window's backend remakes its atlas texture after a rebuild (new glyphs): follow it.
  if (font_ && font_for_ == atlas->TexID) return;
  if (font_) SDL_DestroyTexture(font_);
  font_ = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
  if (!pixels) return;
  font_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!font_) return;
  SDL_UpdateTexture(font_, nullptr, pixels, 4 * w);
  SDL_SetTextureBlendMode(font_, SDL_BLENDMODE_BLEND);
  font_for_ = atlas->TexID;
}

void FrameRenderer::draw_texts(play::PlayView& view) {
  if (!ImGui::GetCurrentContext()) return;
  update_font_texture();
  ImTextureID atlas_id = ImGui::GetIO().Fonts->TexID;
  if (!list_) list_ = std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData());
  ImDrawList& dl = *list_;
  dl._ResetForNewFrame();
  dl.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
             ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
  dl.PushClipRect(ImVec2(0, 0), ImVec2(float(width_), float(height_)));
  dl.PushTextureID(atlas_id);
  view.draw_texts(&dl);
  // As the window's ImGui backend draws a list, with our copy of the atlas.
  const ImDrawVert* vtx = dl.VtxBuffer.Data;
  const ImDrawIdx* idx = dl.IdxBuffer.Data;
  for (const ImDrawCmd& cmd : dl.CmdBuffer) {
    if (cmd.UserCallback || cmd.ElemCount == 0) continue;
    float x0 = std::max(cmd.ClipRect.x, 0.f), y0 = std::max(cmd.ClipRect.y, 0.f);
    float x1 = std::min(cmd.ClipRect.z, float(width_)),
          y1 = std::min(cmd.ClipRect.w, float(height_));
    if (x1 <= x0 || y1 <= y0) continue;
    SDL_Rect clip{int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    SDL_RenderSetClipRect(renderer_, &clip);
    SDL_Texture* tex =
        cmd.GetTexID() == atlas_id ? font_ : static_cast<SDL_Texture*>(cmd.GetTexID());
    const ImDrawVert* v = vtx + cmd.VtxOffset;
    SDL_RenderGeometryRaw(renderer_, tex, &v->pos.x, sizeof(ImDrawVert),
                          reinterpret_cast<const SDL_Color*>(&v->col), sizeof(ImDrawVert), &v->uv.x,
                          sizeof(ImDrawVert), dl.VtxBuffer.Size - int(cmd.VtxOffset),
                          idx + cmd.IdxOffset, int(cmd.ElemCount), sizeof(ImDrawIdx));
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
}

void FrameRenderer::draw(play::PlayView& view) {
  if (!renderer_) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  view.draw(renderer_);
  draw_texts(view);
  SDL_RenderFlush(renderer_);
}

const std::uint8_t* FrameRenderer::pixels() const {
  return surface_ ? static_cast<const std::uint8_t*>(surface_->pixels) : nullptr;
}

int FrameRenderer::pitch() const { return surface_ ? surface_->pitch : 0; }

void FrameRenderer::copy_to(std::uint8_t* out) const {
  if (!surface_) return;
  const size_t row = static_cast<size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y)
    std::memcpy(out + row * y, pixels() + static_cast<size_t>(pitch()) * y, row);
}

}  // namespace video
