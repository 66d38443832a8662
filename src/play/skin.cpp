/*
 * Fills the shared skin tables from one pack folder, taking the default pack's file where the
 * pack's own is missing or unusable. A reload first reads and checks data.json and the effect
 * grid; only after those checks does it write pictures, sounds, base sizes and hold cuts, then the
 * pack name and a raised generation. Reset puts the tables back to empty, so they hold no media
 * until a reload succeeds.
 */
#include "play/skin.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include "core/file_io.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"

play::SkinService Skins;

namespace play {

namespace fs = std::filesystem;

namespace {

// Kinds in the order the loader walks them, so a hold can borrow the tap sound just loaded.
constexpr std::array<int, 4> kLoadOrder{1, 3, 4, 2};

// The error_code form makes a path that cannot be queried count as absent instead of throwing.
bool exists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A picture with no width or height counts as missing, so callers fall back and can divide by its
// size.
PictureRef load_picture(const SkinMedia& media, const std::string& path) {
  if (!exists(path) || !media.load_image) return nullptr;
  PictureRef p = media.load_image(path);
  if (p && (p->width <= 0 || p->height <= 0)) return nullptr;
  return p;
}

SoundRef load_clip(const SkinMedia& media, const std::string& path) {
  if (!exists(path) || !media.load_sound) return nullptr;
  return media.load_sound(path);
}

}  // namespace

int kind_of(int type) { return type >= 1 && type <= 4 ? type : 1; }

const char* kind_name(int kind) {
  switch (kind) {
    case 2:
      return "hold";
    case 3:
      return "flick";
    case 4:
      return "drag";
    default:
      return "tap";
  }
}

// Writes *a and *b only on success, so a caller's defaults survive a failure. Fractions are cut
// toward zero: [2.7, 3] reads as 2 and 3.
bool read_int_pair(const nlohmann::json& data, const char* key, int* a, int* b) {
  if (!data.is_object()) return false;
  auto it = data.find(key);
  if (it == data.end() || !it->is_array() || it->size() != 2) return false;
  const auto& x = (*it)[0];
  const auto& y = (*it)[1];
  if (!x.is_number() || !y.is_number()) return false;
  double dx = x.get<double>(), dy = y.get<double>();
  constexpr double kIntMax = std::numeric_limits<int>::max();
  // Written as a negated <= so that NaN, which fails every comparison, is refused too; casting NaN
  // or an out-of-range double to int is undefined.
  if (!(std::abs(dx) <= kIntMax) || !(std::abs(dy) <= kIntMax)) return false;
  *a = static_cast<int>(dx);
  *b = static_cast<int>(dy);
  return true;
}

SkinService::SkinService() { reset(); }

void SkinService::reset() {
  // Members are set one by one because generation must stay: going back to an old number could
  // hide a later reload from a screen that compares it.
  current_res_pack = default_pack();
  res_pack_data = nlohmann::json::object();
  textures = {};
  sounds = {};
  base_size = {1.0, 1.0, 1.0, 1.0, 1.0};
  hold_atlas = {};
  hit_texture = nullptr;
  particle_hit_texture = nullptr;
}

std::string SkinService::default_pack() const { return Path.assets_dir + "images/skins/nvo/"; }

// Tests whether pack starts with the assets folder. An empty root is ruled out first, since it
// would be a prefix of every path.
bool SkinService::is_builtin(const std::string& pack) const {
  std::string root = Path.assets_dir;
  return !root.empty() && pack.rfind(root, 0) == 0;
}

double SkinService::effect_scale() const {
  if (res_pack_data.is_object()) {
    auto it = res_pack_data.find("effect_scale");
    if (it != res_pack_data.end() && it->is_number()) {
      double v = it->get<double>();
      if (std::isfinite(v) && v > 0) return v;
    }
  }
  return 1.0;
}

// Works on a local pack name and assigns current_res_pack near the end, so a refused pack leaves
// the tables alone, though current_res_pack still holds whatever the caller put there.
SkinResult SkinService::reload_skins(const SkinMedia& media, bool remember) {
  std::string pack = current_res_pack;
  if (!pack.empty() && pack.back() != '/') pack += '/';
  const std::string fallback = default_pack();

  // data.json first: a pack we cannot describe must not half-replace the current one.
  const std::string data_path = pack + "data.json";
  std::string err;
  auto text = core::read_file(data_path, &err);
  if (!text) return {false, err};
  // With exceptions off, bad JSON comes back as a discarded value, which the next line turns into
  // an error.
  nlohmann::json data = nlohmann::json::parse(*text, nullptr, false);
  if (data.is_discarded() || !data.is_object()) return {false, data_path + ": not a JSON object"};
  int cols = 0, rows = 0;
  if (!read_int_pair(data, "effect_grid", &cols, &rows) || cols < 1 || rows < 1)
    return {false, data_path + ": \"effect_grid\" must be [columns, rows]"};

  // The grid cuts effect.png into cells: more cells than pixels cannot be drawn.
  PictureRef effect = load_picture(media, pack + "effect.png");
  if (!effect) effect = load_picture(media, fallback + "effect.png");
  // With no effect image from either pack there is nothing to compare, and the load goes on with
  // hit_texture null.
  if (effect && (cols > effect->width || rows > effect->height))
    return {false, data_path + ": \"effect_grid\" [" + std::to_string(cols) + ", " +
                       std::to_string(rows) + "] has more cells than effect.png has pixels (" +
                       std::to_string(effect->width) + "x" + std::to_string(effect->height) + ")"};

  // Per hold image (normal, multi-hit): true when the pack's own did not load, which decides below
  // whose data.json supplies the cuts.
  std::array<bool, 2> hold_failed{false, false};
  for (int kind : kLoadOrder) {
    const std::string name = kind_name(kind);
    bool found = false;
    // The first extension that exists wins, even if it fails to decode; a later one is not tried
    // and the default sound steps in below.
    for (const char* ext : {".mp3", ".ogg", ".wav"}) {
      std::string file = pack + name + ext;
      if (exists(file)) {
        sounds[kind] = load_clip(media, file);
        found = true;
        break;
      }
    }
    // Only a pack without any hold sound file borrows the tap sound; a hold file that exists but
    // does not decode gets the default hold sound instead. It relies on tap being loaded first.
    if (!found && kind == 2) sounds[2] = sounds[1];
    if (!sounds[kind]) sounds[kind] = load_clip(media, fallback + name + ".ogg");

    for (int m = 0; m < 2; ++m) {
      const std::string file = name + (m ? "m.png" : ".png");
      PictureRef p = load_picture(media, pack + file);
      if (!p) {
        p = load_picture(media, fallback + file);
        if (kind == 2) hold_failed[m] = true;
      }
      textures[kind][m] = p;
    }
    const PictureRef& normal = textures[kind][0];
    // Scale that brings the normal image to 200 units wide: a 400 pixel image gives 0.5, a 100
    // pixel one gives 2.
    base_size[kind] = normal && normal->width > 0 ? 200.0 / normal->width : 1.0;
  }

  res_pack_data = data;

  // A hold image taken from the default pack is cut as the default pack says, since the cuts
  // belong to the image.
  nlohmann::json fallback_data;
  if (hold_failed[0] || hold_failed[1]) {
    if (auto t = core::read_file(fallback + "data.json"))
      fallback_data = nlohmann::json::parse(*t, nullptr, false);
    if (!fallback_data.is_object()) fallback_data = nlohmann::json::object();
  }
  const std::array<const char*, 2> keys{"hold_atlas", "hold_atlas_mh"};
  for (int m = 0; m < 2; ++m) {
    HoldCuts c;
    // When the pair cannot be read, the cuts become 0 and the full image height, or 0 and 0
    // without an image.
    if (!read_int_pair(hold_failed[m] ? fallback_data : data, keys[m], &c.tail, &c.head)) {
      const PictureRef& img = textures[2][m];
      c = {0, img ? img->height : 0};
    }
    hold_atlas[m] = c;
  }

  hit_texture = effect;
  particle_hit_texture = load_picture(media, pack + "particle.png");
  if (!particle_hit_texture) particle_hit_texture = load_picture(media, fallback + "particle.png");

  current_res_pack = pack;
  // Raised only after every table is filled, so whoever sees the new number finds the whole new
  // pack.
  ++generation;
  if (!remember) return {};
  Option.set_value("extra", "current_skin", pack);
  // A failed save is only logged: the skin is already in use, so the result stays ok. Settings
  // without a file path skip the save.
  if (!Option.file_path().empty() && !Option.save_file())
    DebugLayer.add_text("设置文件保存失败: " + Option.file_path(), "error");
  return {};
}

}  // namespace play
