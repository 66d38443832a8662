#pragma once
// Lines, notes and carried HUD elements from the chart model into a DrawList.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/play_scene.h"
#include "play/draw_list.h"
#include "play/hud.h"
#include "play/scene_draw.h"
#include "play/skin.h"

namespace play {

struct LinePictures {
  PictureRef builtin;                                   // assets/images/line.png
  std::unordered_map<std::string, PictureRef> by_name;  // chart images; null when unreadable
  const Picture* get(const std::string& name) const;
};

class ChartDrawer {
 public:
  // Orders lines by z_order (then number) when the set of lines or their orders change. Every
  // cache is worked out again when the scene's edit revision moves.
  void draw(DrawList& out, const FrameTransform& tf, const core::PlayScene& ps,
            const SkinService& skin, const LinePictures& pics, double now);
  // Moves, tints and scales the HUD elements that lines carry.
  static void carry_hud(Hud& hud, const core::PlayScene& ps);

  double line_text_size = 48;
  // View units a hold's body runs on under its tail (and its head while shown): pieces that
  // meet between two pixel rows would leave a dark seam there.
  double seam_overlap = 1.5;
  bool early_stop = true;  // off: scan every note (tests compare the two)

 private:
  void draw_note(DrawList& out, const FrameTransform& tf, const core::JudgeLine& line,
                 const core::Note& n, const SkinService& skin, double k);
  std::vector<const core::JudgeLine*> order_;
  std::vector<int> order_key_;
  std::vector<const core::Note*> by_kind_[5];

  // Per line: where its unhit notes begin, and whether its notes' floor distances rise with
  // their times (speed never negative), which lets the scan stop at the first note beyond view.
  struct Scan {
    std::size_t count = 0;
    const core::Note* first = nullptr;
    const core::Note* last = nullptr;
    std::size_t start = 0;
    bool monotone = false;
    double min_speed = 0;
    std::uint64_t revision = 0;  // the scene's edit revision it was worked out at
  };
  std::unordered_map<const core::JudgeLine*, Scan> scans_;
  double last_now_ = 0;
  const core::PlayScene* scene_ = nullptr;
  std::uint64_t revision_ = 0;  // of the drawing order
  void check_scan(Scan& scan, const core::JudgeLine& line, std::uint64_t revision);
};

Rgba to_rgba(const core::Color& c);

}  // namespace play
