#pragma once
// Image decoding (png, jpg, webp, bmp) to surfaces, which any thread may do, and textures, which
// only the main thread makes. PNG writing is atomic like every other user file.
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// A texture may be held past its renderer (a cache in a global, say). SDL frees a renderer's
// textures with it, so a texture only destroys itself while its renderer is still alive.
class Texture {
 public:
  Texture(SDL_Texture* texture, int width, int height, std::shared_ptr<const bool> alive)
      : texture_(texture), width(width), height(height), alive_(std::move(alive)) {}
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  SDL_Texture* get() const { return alive_ && !*alive_ ? nullptr : texture_; }
  explicit operator bool() const { return get() != nullptr; }

 private:
  SDL_Texture* texture_;

 public:
  const int width;
  const int height;

 private:
  std::shared_ptr<const bool> alive_;
};

// The loop registers its renderers so textures know when theirs is gone.
void register_renderer(SDL_Renderer* renderer);
void unregister_renderer(SDL_Renderer* renderer);  // call before SDL_DestroyRenderer

// Starts SDL_image's decoders once; safe to call again.
bool init_images(std::string* error = nullptr);

// The largest image we decode: 16384 px a side and 64 Mi pixels (256 MiB as RGBA), from a file of
// at most 256 MiB. Larger ones are refused from their header, before anything is allocated.
inline constexpr int kMaxImageSide = 16384;
inline constexpr long long kMaxImagePixels = 1LL << 26;
inline constexpr long long kMaxImageFileBytes = 256LL << 20;

struct ImageSize {
  long long width = 0, height = 0;
};
// The size a PNG, JPEG, GIF, WebP or BMP header claims; nullopt when it cannot be read.
std::optional<ImageSize> image_header_size(const void* data, size_t size);

// Decodes a file into a 32-bit RGBA surface. Nothing on failure, with *error naming the file;
// an image beyond the limits above or of an unknown format is refused undecoded.
SurfacePtr load_surface(const std::string& path, std::string* error = nullptr);
SurfacePtr load_surface_from_memory(const void* data, size_t size, std::string* error = nullptr);
SurfacePtr make_surface(int width, int height);  // RGBA32, cleared to transparent

// Main thread only (the renderer's thread).
std::shared_ptr<Texture> make_texture(SDL_Renderer* renderer, SDL_Surface* surface,
                                      std::string* error = nullptr);

bool write_png(SDL_Surface* surface, const std::string& path, std::string* error = nullptr);

// What the renderer shows now, as a surface (for screenshots).
SurfacePtr read_renderer(SDL_Renderer* renderer, std::string* error = nullptr);

// Textures by file path. A failed load is remembered, so a missing image is reported once
// per path rather than every frame, until clear() or forget().
class TextureCache {
 public:
  explicit TextureCache(SDL_Renderer* renderer = nullptr) : renderer_(renderer) {}
  void set_renderer(SDL_Renderer* renderer);
  std::shared_ptr<Texture> get(const std::string& path, std::string* error = nullptr);
  // Adopts a surface decoded elsewhere (e.g. on a worker) under a key.
  std::shared_ptr<Texture> put(const std::string& key, SDL_Surface* surface,
                               std::string* error = nullptr);
  void forget(const std::string& path) { cache_.erase(path); }
  void clear() { cache_.clear(); }
  size_t size() const { return cache_.size(); }

 private:
  SDL_Renderer* renderer_;
  std::unordered_map<std::string, std::shared_ptr<Texture>> cache_;  // null: failed before
};

}  // namespace platform
