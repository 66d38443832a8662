#include "platform/images.h"

#include <SDL_image.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "base/files.h"

namespace platform {

namespace {

SurfacePtr to_rgba(SDL_Surface* raw) {
  if (!raw) return nullptr;
  SurfacePtr owned(raw);
  if (raw->format->format == SDL_PIXELFORMAT_RGBA32) return owned;
  return SurfacePtr(SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0));
}

std::mutex g_renderers_mutex;
std::unordered_map<SDL_Renderer*, std::shared_ptr<bool>> g_renderers;

std::shared_ptr<const bool> renderer_token(SDL_Renderer* r) {
  std::lock_guard lock(g_renderers_mutex);
  auto it = g_renderers.find(r);
  return it == g_renderers.end() ? nullptr : it->second;
}

}  // namespace

Texture::~Texture() {
  if (texture_ && (!alive_ || *alive_)) SDL_DestroyTexture(texture_);
}

void register_renderer(SDL_Renderer* renderer) {
  std::lock_guard lock(g_renderers_mutex);
  g_renderers[renderer] = std::make_shared<bool>(true);
}

void unregister_renderer(SDL_Renderer* renderer) {
  std::lock_guard lock(g_renderers_mutex);
  auto it = g_renderers.find(renderer);
  if (it == g_renderers.end()) return;
  *it->second = false;
  g_renderers.erase(it);
}

bool init_images(std::string* error) {
  static std::once_flag once;
  static bool ok = false;
  static std::string message;
  std::call_once(once, [] {
    int want = IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP;
    int got = IMG_Init(want);
    ok = (got & want) == want;
    if (!ok) message = std::string("image decoders missing: ") + IMG_GetError();
  });
  if (!ok && error) *error = message;
  return ok;
}

SurfacePtr load_surface(const std::string& path, std::string* error) {
  init_images();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = "cannot read image " + path + ": no such file";
    return nullptr;
  }
  SurfacePtr s = to_rgba(IMG_Load(path.c_str()));
  if (!s && error) *error = "cannot decode image " + path + ": " + IMG_GetError();
  return s;
}

SurfacePtr load_surface_from_memory(const void* data, size_t size, std::string* error) {
  init_images();
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  SurfacePtr s = rw ? to_rgba(IMG_Load_RW(rw, 1)) : nullptr;
  if (!s && error) *error = std::string("cannot decode image: ") + IMG_GetError();
  return s;
}

SurfacePtr make_surface(int width, int height) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
  if (s) SDL_FillRect(s.get(), nullptr, 0);
  return s;
}

std::shared_ptr<Texture> make_texture(SDL_Renderer* renderer, SDL_Surface* surface,
                                      std::string* error) {
  if (!renderer || !surface) {
    if (error) *error = "no renderer or image";
    return nullptr;
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
  if (!t) {
    if (error) *error = std::string("cannot make texture: ") + SDL_GetError();
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return std::make_shared<Texture>(t, surface->w, surface->h, renderer_token(renderer));
}

bool write_png(SDL_Surface* surface, const std::string& path, std::string* error) {
  if (!surface) {
    if (error) *error = "no image to write to " + path;
    return false;
  }
  init_images();
  // Encode into memory first: the encoder does not check its writes, so a full disk would pass
  // as success. The file itself goes through the checked atomic writer.
  std::string png;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    if (error) *error = "cannot write " + path + ": " + SDL_GetError();
    return false;
  }
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &png;
  rw->size = [](SDL_RWops* c) -> Sint64 {
    return static_cast<Sint64>(static_cast<std::string*>(c->hidden.unknown.data1)->size());
  };
  rw->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* c, const void* p, size_t size, size_t n) -> size_t {
    static_cast<std::string*>(c->hidden.unknown.data1)
        ->append(static_cast<const char*>(p), size * n);
    return n;
  };
  rw->close = [](SDL_RWops* c) -> int {
    SDL_FreeRW(c);
    return 0;
  };
  if (IMG_SavePNG_RW(surface, rw, 1) != 0 || png.empty()) {
    if (error) *error = "cannot write " + path + ": " + IMG_GetError();
    return false;
  }
  return base::write_file_atomic(path, png, error);
}

SurfacePtr read_renderer(SDL_Renderer* renderer, std::string* error) {
  int w = 0, h = 0;
  if (!renderer || SDL_GetRendererOutputSize(renderer, &w, &h) != 0) {
    if (error) *error = "no renderer to read";
    return nullptr;
  }
  SurfacePtr s = make_surface(w, h);
  if (!s ||
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, s->pixels, s->pitch) != 0) {
    if (error) *error = std::string("cannot read the screen: ") + SDL_GetError();
    return nullptr;
  }
  return s;
}

void TextureCache::set_renderer(SDL_Renderer* renderer) {
  if (renderer != renderer_) cache_.clear();  // textures belong to one renderer
  renderer_ = renderer;
}

std::shared_ptr<Texture> TextureCache::get(const std::string& path, std::string* error) {
  auto it = cache_.find(path);
  if (it != cache_.end()) {
    if (!it->second && error) *error = "cannot load image " + path;
    return it->second;
  }
  SurfacePtr s = load_surface(path, error);
  std::shared_ptr<Texture> t = s ? make_texture(renderer_, s.get(), error) : nullptr;
  cache_[path] = t;
  return t;
}

std::shared_ptr<Texture> TextureCache::put(const std::string& key, SDL_Surface* surface,
                                           std::string* error) {
  auto t = make_texture(renderer_, surface, error);
  if (t) cache_[key] = t;
  return t;
}

}  // namespace platform
