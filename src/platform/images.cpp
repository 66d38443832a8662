/*
 * Turns image bytes into RGBA32 surfaces, surfaces into textures, and surfaces or the rendered
 * screen back into pixels and PNGs. Both load functions go through decode_checked, which judges
 * the size claimed by the header before SDL_image gets the data. Textures share a flag with the
 * renderer registry, so a renderer has to be registered before textures are made from it and
 * unregistered before it is destroyed. TextureCache joins loading and texture creation and
 * remembers the outcome per path.
 */
#include "platform/images.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "base/files.h"

namespace platform {

namespace {

// Takes ownership of raw: an RGBA32 surface is handed back as it is, another format is converted
// to a new surface and the source freed when owned goes out of scope. Null passes through, so the
// result of a failed load can be fed in directly.
SurfacePtr to_rgba(SDL_Surface* raw) {
  if (!raw) return nullptr;
  SurfacePtr owned(raw);
  if (raw->format->format == SDL_PIXELFORMAT_RGBA32) return owned;
  return SurfacePtr(SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0));
}

std::mutex g_renderers_mutex;
// Textures hold their own reference to the flag, so it outlives the map entry.
std::unordered_map<SDL_Renderer*, std::shared_ptr<bool>> g_renderers;

// Null for a renderer that is not registered; Texture then assumes its renderer is alive and
// destroys itself as usual.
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
  // A new flag per registration: if SDL reuses an address, textures of the earlier renderer keep
  // their own false flag and stay dead.
  g_renderers[renderer] = std::make_shared<bool>(true);
}

// The flag must turn false before the entry goes, since textures learn of the renderer's end
// through it. An unknown renderer is ignored.
void unregister_renderer(SDL_Renderer* renderer) {
  std::lock_guard lock(g_renderers_mutex);
  auto it = g_renderers.find(renderer);
  if (it == g_renderers.end()) return;
  *it->second = false;
  g_renderers.erase(it);
}

bool init_images(std::string* error) {
  static std::once_flag once;
  // Outcome and message are kept, so later calls report the same failure without trying again.
  static bool ok = false;
  static std::string message;
  std::call_once(once, [] {
    int want = IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP;
    int got = IMG_Init(want);
    // IMG_Init returns the decoders that are ready, so PNG and JPG without WebP still counts as a
    // failure.
    ok = (got & want) == want;
    if (!ok) message = std::string("image decoders missing: ") + IMG_GetError();
  });
  if (!ok && error) *error = message;
  return ok;
}

namespace {

// These readers check no bounds; callers make sure the bytes exist. Each byte is widened before
// the shift, because a byte of 0x80 or more shifted by 24 as an int would reach the sign bit.
uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le24(const unsigned char* p) { return le16(p) | uint32_t(p[2]) << 16; }
uint32_t le32(const unsigned char* p) { return le24(p) | uint32_t(p[3]) << 24; }

// Walks the marker segments after the two-byte start marker until a frame header gives the size.
// Running out of data, or a byte other than 0xFF where a marker is due, gives nullopt.
std::optional<ImageSize> jpeg_size(const unsigned char* p, size_t n) {
  size_t i = 2;
  while (i + 4 <= n) {
    if (p[i] != 0xFF) return std::nullopt;
    unsigned char m = p[i + 1];
    if (m == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    // The length is big-endian and counts its own two bytes but not the marker. With FF E0 00 10
    // at offset 2, len is 16 and the next marker is at 2 + 2 + 16 = 20.
    size_t len = size_t(p[i + 2]) << 8 | p[i + 3];
    // C0 to CF are frame headers except C4, C8 and CC, which carry tables or are reserved.
    bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (sof) {
      if (i + 9 > n || len < 7) return std::nullopt;
      // After the length come one precision byte, then height, then width, so width is read from
      // the later offset.
      return ImageSize{(long long)(p[i + 7] << 8 | p[i + 8]),
                       (long long)(p[i + 5] << 8 | p[i + 6])};
    }
    // A length below 2 could not even cover itself, and stepping by it would land inside the
    // current segment.
    if (m == 0xD9 || len < 2) return std::nullopt;
    i += 2 + len;
  }
  return std::nullopt;
}

// The screen size, and every frame's size up to the first one (a frame may claim more).
std::optional<ImageSize> gif_size(const unsigned char* p, size_t n) {
  if (n < 13) return std::nullopt;
  ImageSize s{le16(p + 6), le16(p + 8)};
  size_t i = 13;
  // The low three bits give the global palette's size at three bytes an entry: 7 means 3 << 8 =
  // 768 bytes to skip.
  if (p[10] & 0x80) i += 3u << ((p[10] & 7) + 1);
  while (i < n) {
    if (p[i] == 0x21) {  // extension: label, then sub-blocks
      // Sub-blocks are a length byte and that many bytes, ended by a zero length, which the ++i
      // below steps over.
      i += 2;
      while (i < n && p[i] != 0) i += 1 + p[i];
      ++i;
    } else if (p[i] == 0x2C) {
      if (i + 10 > n) return std::nullopt;
      // A frame reaches to its offset plus its size: on a screen 100 wide, a frame at 50 that is
      // 80 wide makes the width 130.
      s.width = std::max<long long>(s.width, le16(p + i + 1) + le16(p + i + 5));
      s.height = std::max<long long>(s.height, le16(p + i + 3) + le16(p + i + 7));
      return s;
    } else {
      break;
    }
  }
  return s;
}

std::optional<ImageSize> webp_size(const unsigned char* p, size_t n) {
  // 30 bytes cover the furthest field read below, the three height bytes at 27 to 29.
  if (n < 30) return std::nullopt;
  if (std::memcmp(p + 12, "VP8 ", 4) == 0)
    return ImageSize{le16(p + 26) & 0x3FFF, le16(p + 28) & 0x3FFF};
  if (std::memcmp(p + 12, "VP8L", 4) == 0 && p[20] == 0x2F) {
    // Two 14-bit fields packed together, each holding the size minus one. VP8X also stores sizes
    // minus one, in 24 bits, while plain VP8 stores them directly with two scaling bits on top.
    uint32_t b = le32(p + 21);
    return ImageSize{(b & 0x3FFF) + 1, ((b >> 14) & 0x3FFF) + 1};
  }
  if (std::memcmp(p + 12, "VP8X", 4) == 0)
    return ImageSize{(long long)le24(p + 24) + 1, (long long)le24(p + 27) + 1};
  return std::nullopt;
}

std::string too_large_text(const std::string& what, const ImageSize& s) {
  return "图片过大: " + what + " (" + std::to_string(s.width) + "×" + std::to_string(s.height) +
         "，上限为每边 " + std::to_string(kMaxImageSide) + " 像素、共 " +
         std::to_string(kMaxImagePixels) + " 像素)";
}

// Header checked against the limits, then decoded.
SurfacePtr decode_checked(const void* data, size_t size, const std::string& what,
                          std::string* error) {
  auto dims = image_header_size(data, size);
  if (!dims) {
    if (error) *error = "无法识别的图片格式: " + what;
    return nullptr;
  }
  // The sides are tested first, so the product cannot overflow. Both tests matter: 16384 by 4096
  // is exactly the pixel limit and passes, while 16384 by 16384 passes per side but has four times
  // too many pixels.
  if (dims->width <= 0 || dims->height <= 0 || dims->width > kMaxImageSide ||
      dims->height > kMaxImageSide || dims->width * dims->height > kMaxImagePixels) {
    if (error) *error = too_large_text(what, *dims);
    return nullptr;
  }
  // The result is not checked: decoding is tried anyway, and its own error is the one reported.
  init_images();
  // SDL reads straight from data without copying it, so the buffer must stay valid until the load
  // returns. The 1 below makes IMG_Load_RW close rw on success and failure alike.
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  SurfacePtr s = rw ? to_rgba(IMG_Load_RW(rw, 1)) : nullptr;
  if (!s && error) *error = "无法解码图片 " + what + ": " + IMG_GetError();
  return s;
}

}  // namespace

// Picks the format by signature, not by file name. Each length test stands before the reads it
// covers, so short or empty input falls through to nullopt.
std::optional<ImageSize> image_header_size(const void* data, size_t n) {
  auto p = static_cast<const unsigned char*>(data);
  if (n >= 24 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0)
    return ImageSize{be32(p + 16), be32(p + 20)};
  if (n >= 4 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return jpeg_size(p, n);
  if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
    return gif_size(p, n);
  if (n >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WEBP", 4) == 0)
    return webp_size(p, n);
  if (n >= 26 && p[0] == 'B' && p[1] == 'M') {
    int32_t w = static_cast<int32_t>(le32(p + 18)), h = static_cast<int32_t>(le32(p + 22));
    if (le32(p + 14) == 12) {  // the old OS/2 header has 16-bit sizes
      w = static_cast<int32_t>(le16(p + 18));
      h = static_cast<int32_t>(le16(p + 20));
    }
    // A BMP height is negative when rows run top down. Widening before the absolute value keeps
    // the most negative 32-bit number representable.
    return ImageSize{std::llabs(static_cast<long long>(w)), std::llabs(static_cast<long long>(h))};
  }
  return std::nullopt;
}

SurfacePtr load_surface(const std::string& path, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = "无法读取图片 " + path + ": 文件不存在";
    return nullptr;
  }
  auto bytes = std::filesystem::file_size(path, ec);
  // Tested before reading, so an oversized file is not pulled into memory.
  if (!ec && bytes > static_cast<uintmax_t>(kMaxImageFileBytes)) {
    if (error)
      *error =
          "图片文件过大: " + path + " (上限 " + std::to_string(kMaxImageFileBytes >> 20) + " MiB)";
    return nullptr;
  }
  std::string why;
  auto data = base::read_file(path, &why);
  if (!data) {
    if (error) *error = "无法读取图片 " + path + ": " + why;
    return nullptr;
  }
  return decode_checked(data->data(), data->size(), path, error);
}

SurfacePtr load_surface_from_memory(const void* data, size_t size, std::string* error) {
  // The limit is 2^28 bytes, which also fits the int that decode_checked narrows the size to.
  if (size > static_cast<size_t>(kMaxImageFileBytes)) {
    if (error) *error = "图片文件过大";
    return nullptr;
  }
  return decode_checked(data, size, "(内存)", error);
}

SurfacePtr make_surface(int width, int height) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32));
  if (s) SDL_FillRect(s.get(), nullptr, 0);
  return s;
}

// The surface stays the caller's and can be freed afterwards. The liveness flag is looked up once,
// here, so registering the renderer later does not reach this texture.
std::shared_ptr<Texture> make_texture(SDL_Renderer* renderer, SDL_Surface* surface,
                                      std::string* error) {
  if (!renderer || !surface) {
    if (error) *error = "no renderer or image";
    return nullptr;
  }
  // Renderers of their own may live on other threads (a video's drawing threads): a surface is
  // converted by blitting it, which writes its blit map, so one conversion at a time.
  static std::mutex converting;
  std::unique_lock lock(converting);
  SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, surface);
  lock.unlock();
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
  // A write-only stream over png: captureless lambdas serve as the C callbacks and find the string
  // through data1. Seeking and reading report failure.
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
    // SDL counts written objects, not bytes; returning size * n would not match what the encoder
    // asked for.
    return n;
  };
  rw->close = [](SDL_RWops* c) -> int {
    SDL_FreeRW(c);
    return 0;
  };
  // The 1 hands closing to SDL_image, which frees rw through the close callback.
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
  // The surface has the same format that is requested from the renderer, so rows land in it
  // directly, spaced by its pitch.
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

// The first failure gives the detailed reason, repeats a general one. A failure for want of a
// renderer is cached too, until set_renderer brings a different one and clears the map.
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

// Success replaces the entry, even a remembered failure; failure leaves it untouched. The surface
// is not freed here.
std::shared_ptr<Texture> TextureCache::put(const std::string& key, SDL_Surface* surface,
                                           std::string* error) {
  auto t = make_texture(renderer_, surface, error);
  if (t) cache_[key] = t;
  return t;
}

}  // namespace platform
