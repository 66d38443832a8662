/*
 * Turns skin folders on disk into cards a page can draw, and switches, imports and exports skins.
 * load_cards lists two places and passes each folder to load_texture, which reads data.json, loads
 * the pictures with the default pack filling gaps, and has assemble_holds lay out the hold
 * previews. use and is_current take an index into that list, so an index is valid only until the
 * next load_cards. Problems go to the shared DebugLayer list, which import_files also rearranges.
 */
#include "shell/skin_page.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/file_io.h"
#include "core/messages.h"
#include "core/paths.h"
#include "packages/packages.h"
#include "platform/fonts.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

constexpr std::array<int, 4> kFillOrder{1, 2, 3, 4};  // tap, hold, flick, drag

// A missing or unreadable folder gives an empty list, and an error midway ends the walk with the
// names found so far. Directory order is unspecified, hence the sort.
std::vector<std::string> sub_folders(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_directory(e2)) out.push_back(it->path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string text_or_unknown(const nlohmann::json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_string()) return "Unknown";
  return it->get<std::string>();
}

// The tail takes its rows first and the head gets what is left: {130, 130} on a 128 row image
// becomes {128, 0}. Negative cuts become 0.
play::HoldCuts clamp_cuts(play::HoldCuts c, double height) {
  // Cuts beyond their image would point the bands outside it.
  double tail = std::clamp(static_cast<double>(c.tail), 0.0, std::max(height, 0.0));
  double head = std::clamp(static_cast<double>(c.head), 0.0, std::max(height - tail, 0.0));
  return {static_cast<int>(tail), static_cast<int>(head)};
}

}  // namespace

// Takes the cuts by value, so the card keeps its unclamped ones. With h = 200, a = {50, 50} and s
// = 1, the span is 300, the body's 100 rows are stretched by 3 around y = 0, and the tail covers
// -200 to -150.
HoldPreviews assemble_holds(double h, play::HoldCuts a, double hm, play::HoldCuts b, double s) {
  a = clamp_cuts(a, h);
  b = clamp_cuts(b, hm);
  const double a0 = a.tail, a1 = a.head, b0 = b.tail, b1 = b.head;
  // The body length both holds share; tails and heads taller than the span leave no body.
  const double span = std::max(0.0, 400 - (a0 + a1) * s);
  const double body_center = -200 + a0 * s + span / 2;
  auto stretch = [span](double rows) { return rows > 0 ? span / rows : 0.0; };
  HoldPreviews p;
  p.normal.tail = {0, a0, -200 + a0 * s / 2, s, s};
  p.normal.body = {a0, h - a1, body_center, s, stretch(h - a0 - a1)};
  p.normal.head = {h - a1, h, 200 - a1 * s / 2, s, s};
  // Placed from the normal hold's cuts so that both bodies start and end at the same y. With a0 =
  // 50, b0 = 70 and s = 1 this tail covers -220 to -150: it sticks out past the end instead of
  // moving the joint.
  p.multiple.tail = {0, b0, -200 + a0 * s - b0 * s / 2, s, s};
  p.multiple.body = {b0, hm - b1, body_center, s, stretch(hm - b0 - b1)};
  p.multiple.head = {hm - b1, hm, 200 - a1 * s + b1 * s / 2, s, s};
  return p;
}

SkinCard SkinPage::load_texture(const std::string& path) const {
  SkinCard card;
  card.folder = path;
  if (!card.folder.empty() && card.folder.back() != '/') card.folder += '/';
  // Stays in place on the early returns below, so use() on an unreadable skin selects the default
  // pack.
  card.path = Skins.default_pack();
  card.builtin = Skins.is_builtin(card.folder);

  const std::string data_path = card.folder + "data.json";
  std::error_code ec;
  if (!fs::is_regular_file(data_path, ec)) {
    DebugLayer.add_text("皮肤" + card.folder + "无法使用，缺少data.json", "error");
    return card;
  }
  auto text = core::read_file(data_path);
  // Parsing without exceptions yields a discarded value for bad JSON, and an unreadable file
  // yields null; neither is an object, so one check catches both.
  nlohmann::json data =
      text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json(nullptr);
  if (!data.is_object()) {
    DebugLayer.add_text("皮肤" + card.folder + "无法使用，data.json无法读取", "error");
    return card;
  }
  card.has_data = true;
  card.path = card.folder;
  card.name = text_or_unknown(data, "name");
  card.author = text_or_unknown(data, "author");

  auto load = [this](const std::string& file) -> play::PictureRef {
    std::error_code e;
    if (!media.load_image || !fs::is_regular_file(file, e)) return nullptr;
    return media.load_image(file);
  };
  const std::string fallback = Skins.default_pack();
  std::vector<std::string> missing;  // said once for the card, not once per picture
  for (int kind : kFillOrder) {
    const std::string kind_name = play::kind_name(kind);
    SkinKindPreview& k = card.kinds[kind];
    k.normal = load(card.folder + kind_name + ".png");
    if (!k.normal) {
      k.normal = load(fallback + kind_name + ".png");
      // Set even if the default picture failed to load too, so the picture can still be null here.
      k.normal_fallback = true;
      missing.push_back(kind_name);
    }
    k.multiple = load(card.folder + kind_name + "m.png");
    if (!k.multiple) {
      k.multiple = load(fallback + kind_name + "m.png");
      k.multiple_fallback = true;
      missing.push_back(kind_name + "_multiple");
    }
    // Taken from the normal picture alone: 250 pixels wide gives 0.8. A null or zero width picture
    // gives 1 and avoids dividing by zero.
    k.scale = k.normal && k.normal->width > 0 ? 200.0 / k.normal->width : 1.0;
  }
  if (!missing.empty()) {
    std::string names;
    for (const auto& m : missing) names += (names.empty() ? "" : "、") + m;
    DebugLayer.add_text("皮肤" + card.folder + "的" + names + "贴图无法加载（" +
                            std::to_string(missing.size()) + "张），已用默认皮肤的贴图",
                        "warn");
  }

  // A hold image taken from the default pack is cut as the default pack says: the fixed
  // [130, 130] / [130, 150] do not fit our default images (128 and 170 px tall).
  nlohmann::json fallback_data;
  if (card.kinds[2].normal_fallback || card.kinds[2].multiple_fallback) {
    auto t = core::read_file(fallback + "data.json");
    if (t) fallback_data = nlohmann::json::parse(*t, nullptr, false);
    if (!fallback_data.is_object()) fallback_data = nlohmann::json::object();
  }
  const SkinKindPreview& hold = card.kinds[2];
  const double h = hold.normal ? hold.normal->height : 0;
  const double hm = hold.multiple ? hold.multiple->height : 0;
  // Returns the pair stored under key, or whole when it cannot be read. For the skin's own image
  // whole is {0, height}, which gives all rows to the head and none to the body.
  auto cuts = [](const nlohmann::json& d, const char* key, play::HoldCuts whole) {
    play::HoldCuts c;
    return play::read_int_pair(d, key, &c.tail, &c.head) ? c : whole;
  };
  card.hold_cuts = hold.normal_fallback ? cuts(fallback_data, "hold_atlas", {130, 130})
                                        : cuts(data, "hold_atlas", {0, static_cast<int>(h)});
  card.hold_cuts_mh = hold.multiple_fallback
                          ? cuts(fallback_data, "hold_atlas_mh", {130, 150})
                          : cuts(data, "hold_atlas_mh", {0, static_cast<int>(hm)});
  card.holds = assemble_holds(h, card.hold_cuts, hm, card.hold_cuts_mh, hold.scale);
  return card;
}

void SkinPage::load_cards() {
  cards_.clear();
  for (const std::string& place : {Path.assets_dir + "images/skins/", Path.skins_dir()})
    for (const std::string& name : sub_folders(place))
      cards_.push_back(load_texture(place + name + "/"));
  // Names come from the packs: their glyphs may not be in the atlas yet.
  for (const auto& c : cards_) platform::fonts::request_text(c.name + c.author);
  loaded_ = true;
}

// Card paths end with a slash, so the setting is given one before comparing. The has_data test
// keeps unreadable cards, whose path is the default pack, from showing as current along with it.
bool SkinPage::is_current(std::size_t i) const {
  if (i >= cards_.size() || !cards_[i].has_data) return false;
  std::string current = Skins.current_res_pack;
  if (!current.empty() && current.back() != '/') current += '/';
  return cards_[i].path == current;
}

bool SkinPage::use(std::size_t i) {
  if (i >= cards_.size()) return false;
  const std::string before = Skins.current_res_pack;
  // Set before the reload, which is handed only the media and no path.
  Skins.current_res_pack = cards_[i].path;
  play::SkinResult r = Skins.reload_skins(media);
  if (!r.ok) {
    // The loader kept the old tables; keep the old pack with them.
    Skins.current_res_pack = before;
    DebugLayer.add_text("皮肤无法使用: " + r.error, "error");
    return false;
  }
  return true;
}

void SkinPage::import_skin() {
  if (!choose_files) return;
  // The callback holds this, so the page must outlive the chooser's answer.
  choose_files("选择皮肤文件", [this](std::vector<std::string> files) { import_files(files); });
}

void SkinPage::import_files(const std::vector<std::string>& files) {
  if (files.empty()) {
    load_cards();
    return;
  }
  const std::size_t before = DebugLayer.all.size();
  packages::import_skin_files(files);
  // The import's own result is what the user waits for: it goes on top of what relisting the
  // cards says, so it stays on screen.
  std::vector<core::Message> said;
  // New messages sit at the front: growing from 3 to 5 takes entries 0 and 1. Adding before to i,
  // rather than subtracting sizes, avoids unsigned wraparound if the list shrank.
  for (std::size_t i = 0; i + before < DebugLayer.all.size(); ++i)
    said.push_back(DebugLayer.all[i]);
  DebugLayer.all.erase(DebugLayer.all.begin(),
                       DebugLayer.all.begin() + static_cast<long>(said.size()));
  load_cards();
  // Walked backwards because the last message added ends up on top, which restores the original
  // order.
  for (auto it = said.rbegin(); it != said.rend(); ++it) DebugLayer.add_text(it->text, it->type);
}

bool SkinPage::export_ex() { return packages::export_skin_template(); }

}  // namespace shell
