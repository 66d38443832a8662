#pragma once
// Lines, notes and carried HUD elements from the chart model into a DrawList.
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
  // Orders lines by z_order (then number) when the set of lines or their orders change.
  void draw(DrawList& out, const FrameTransform& tf, const core::PlayScene& ps,
            const SkinService& skin, const LinePictures& pics, double now);
  // Moves, tints and scales the HUD elements that lines carry.
  static void carry_hud(Hud& hud, const core::PlayScene& ps);

  double line_text_size = 48;

 private:
  void draw_note(DrawList& out, const FrameTransform& tf, const core::JudgeLine& line,
                 const core::Note& n, const SkinService& skin, double k);
  std::vector<const core::JudgeLine*> order_;
  std::vector<int> order_key_;
  std::vector<const core::Note*> by_kind_[5];
};

Rgba to_rgba(const core::Color& c);

}  // namespace play
