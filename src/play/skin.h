#pragma once
// The current skin pack: note images and sounds per kind, base sizes, hold cuts and the hit-effect
// images. One pack is current at a time; `reload_skins` fills every table from it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace play {

// A decoded picture. `data` is whatever the media backend keeps (a surface, a texture); the loader
// only needs the size.
struct Picture {
  int width = 0;
  int height = 0;
  std::shared_ptr<void> data;
  std::string path;
};
using PictureRef = std::shared_ptr<const Picture>;

// A decoded sound, opaque to the loader.
struct SoundClip {
  std::shared_ptr<void> data;
  std::string path;
};
using SoundRef = std::shared_ptr<const SoundClip>;

// How files become pictures and sounds; null when missing or undecodable. The play screen hands
// the platform's decoders in; tests hand fakes.
struct SkinMedia {
  std::function<PictureRef(const std::string& path)> load_image;
  std::function<SoundRef(const std::string& path)> load_sound;
};

// Note kind numbers: 1 tap, 2 hold, 3 flick, 4 drag; anything else counts as tap.
int kind_of(int type);
// "tap", "hold", "flick", "drag" for 1..4.
const char* kind_name(int kind);

struct HoldCuts {
  int tail = 0;
  int head = 0;
  bool operator==(const HoldCuts&) const = default;
};

struct SkinResult {
  bool ok = true;
  std::string error;  // names the file and key that failed
};

class SkinService {
 public:
  SkinService();
  void reset();  // the default pack, empty tables

  // Loads the pack at current_res_pack into the tables, stores it as "current_skin" and saves the
  // settings. A pack whose data.json is missing, not JSON or lacks a usable "effect_grid" is not
  // loaded: the tables and the saved skin stay as they were.
  // remember false: load without storing the choice (headless renders write nothing).
  SkinResult reload_skins(const SkinMedia& media, bool remember = true);

  std::string default_pack() const;  // assets/images/skins/nvo/
  bool is_builtin(const std::string& pack) const;

  std::string current_res_pack;  // ends with "/"
  nlohmann::json res_pack_data = nlohmann::json::object();

  // Indexed by kind number 1..4 (slot 0 unused).
  std::array<std::array<PictureRef, 2>, 5> textures{};  // [normal, multi-hit]
  std::array<SoundRef, 5> sounds{};
  std::array<double, 5> base_size{1.0, 1.0, 1.0, 1.0, 1.0};
  std::array<HoldCuts, 2> hold_atlas{};  // [normal, multi-hit]
  PictureRef hit_texture;
  PictureRef particle_hit_texture;

  // "effect_scale", 1 when absent or not a positive number.
  double effect_scale() const;

  // Rises with every successful reload, so a live play screen re-applies sizes and images.
  std::uint64_t generation = 0;
};

// Reads "key" as [int, int]; false when absent or of another shape.
bool read_int_pair(const nlohmann::json& data, const char* key, int* a, int* b);

}  // namespace play

extern play::SkinService Skins;
