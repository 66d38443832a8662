#pragma once
// What a long-lived drawer draws for an edited scene against what a new drawer draws for a fresh
// load of the scene's save, one frame at the same clock each. Empty text: the same sprites and
// texts (as sets: notes that start together may be drawn in either order).
#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/chart_file.h"
#include "play/chart_draw.h"

namespace playtest {

inline std::vector<std::array<double, 10>> drawn_set(const play::DrawList& l) {
  std::vector<std::array<double, 10>> v;
  auto r = [](double x) { return std::round(x * 1000) / 1000; };
  for (const auto& s : l.sprites)
    v.push_back({double(reinterpret_cast<std::uintptr_t>(s.picture) % 100003), double(s.sx),
                 double(s.sy), double(s.sw), double(s.sh), r(s.cx), r(s.cy), r(s.w), r(s.h),
                 r(s.angle)});
  for (const auto& t : l.texts) v.push_back({-1, 0, 0, 0, 0, r(t.x), r(t.y), r(t.size), 0, 0});
  std::sort(v.begin(), v.end());
  return v;
}

inline std::string compare_drawn_to_fresh(core::PlayScene& ps, play::ChartDrawer& drawer,
                                          const play::SkinService& skin,
                                          const play::LinePictures& pics, double t) {
  const std::string saved = core::write_chart_text(ps);
  core::PlayScene fresh;
  if (auto r = fresh.load_chart_text(saved, "saved"); !r) return "save does not load: " + r.error;
  fresh.view_size = ps.view_size;
  Game.current_time = t;
  ps.update_model(1.0 / 60);
  fresh.update_model(1.0 / 60);
  auto tf = play::FrameTransform::make(ps.view_size, 1920, 1080);
  play::ChartDrawer new_drawer;
  play::DrawList a, b;
  drawer.draw(a, tf, ps, skin, pics, t);
  new_drawer.draw(b, tf, fresh, skin, pics, t);
  auto x = drawn_set(a), y = drawn_set(b);
  if (x == y) return "";
  std::ostringstream why;
  why << x.size() << " pieces drawn vs " << y.size() << " for a fresh load";
  return why.str();
}

}  // namespace playtest
