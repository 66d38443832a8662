/*
 * Times the hit animation and its particle bursts as functions of age. from_pack turns a skin's
 * grid and duration into an EffectTiming, configure hands it to the list, spawn adds a copy with
 * random directions, and advance ages the copies and drops the finished ones.
 */
#include "play/hit_effect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "play/skin.h"

namespace play {

int EffectTiming::cell_at(double age) const {
  const int last_keyed = std::max(cells() - 2, 0);
  if (age <= 0 || cell_time <= 0) return 0;
  // A tiny nudge keeps i * cell_time from landing a cell early or late through rounding.
  const int i = static_cast<int>(std::floor(age / cell_time + 1e-9));
  // With 8 cells of 0.05 s, age 0.31 gives floor(6.2) = 6, and later ages hold cell 6 until the
  // copy is dropped at 0.45 s.
  return std::clamp(i, 0, last_keyed);
}

EffectTiming EffectTiming::from_pack(const nlohmann::json& data) {
  EffectTiming t;
  int c = 0, r = 0;
  // A grid beyond any image we load (64 Mi pixels) has no cells to show.
  if (read_int_pair(data, "effect_grid", &c, &r) && c >= 1 && r >= 1 &&
      static_cast<long long>(c) * r <= (1LL << 26)) {
    t.columns = c;
    t.rows = r;
  }
  if (data.is_object()) {
    auto it = data.find("effect_duration");
    if (it != data.end() && it->is_number()) {
      double d = it->get<double>();
      // Must follow the grid, since the duration is split over its cells.
      if (std::isfinite(d) && d > 0) t.cell_time = d / t.cells();
    }
  }
  return t;
}

ParticleState particle_at(double angle, double age, double scale) {
  return particle_at(std::cos(angle), std::sin(angle), age, scale);
}

ParticleState particle_at(double cos_a, double sin_a, double age, double scale) {
  ParticleState p;
  // At scale 1 and age 0.25, t is 0.5, eased 0.866 and dist about 173; alpha is 0.8 and reaches 0
  // at age 0.45, before the flight ends at 0.5.
  double t = std::clamp(age / kParticleFlight, 0.0, 1.0);
  double eased = std::sqrt(1.0 - (t - 1.0) * (t - 1.0));  // circular, easing out
  double dist = kParticleDistance * eased * scale;
  p.dx = cos_a * dist;
  p.dy = sin_a * dist;
  double f = std::clamp((age - kParticleFadeDelay) / kParticleFade, 0.0, 1.0);
  p.alpha = 1.0 - f;
  p.width = kParticleWidth * scale;
  return p;
}

void HitEffectList::configure(const EffectTiming& timing, double scale) {
  timing_ = timing;
  scale_ = scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

void HitEffectList::spawn(double x, double y) {
  std::uniform_real_distribution<double> dir(0.0, 2.0 * std::numbers::pi);
  HitEffect e;
  e.x = x;
  e.y = y;
  for (size_t i = 0; i < e.angles.size(); ++i) {
    e.angles[i] = dir(rng_);
    e.cos_a[i] = std::cos(e.angles[i]);
    e.sin_a[i] = std::sin(e.angles[i]);
  }
  live_.push_back(e);
  ++started_;
}

void HitEffectList::advance(double dt) {
  if (dt <= 0) return;
  const double end = timing_.length();
  for (auto& e : live_) e.age += dt;
  // The slack drops a copy whose summed dt lands a rounding error short of the end.
  std::erase_if(live_, [end](const HitEffect& e) { return e.age >= end - 1e-12; });
}

}  // namespace play
