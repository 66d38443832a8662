#pragma once
// Hit effects: a frame animation cut from the skin's effect grid plus bursts of particles that fly
// out and fade. Kept as plain data advanced by the frame's dt, so the picture at any moment is a
// function of each effect's age and draws the same way in a window and in a headless render.
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

namespace play {

struct EffectTiming {
  int columns = 1;
  int rows = 1;
  double cell_time = 1.0 / 60.0;

  int cells() const { return columns * rows; }
  // The animation keys cells 0..n-2 (the last cell is never shown) and runs one cell longer than
  // the grid, so a copy lives (n + 1) cell times.
  double length() const { return (cells() + 1) * cell_time; }
  // The cell shown at `age` seconds after the effect started.
  int cell_at(double age) const;

  // From a pack's data.json: "effect_grid" [columns, rows], "effect_duration" for the whole grid.
  static EffectTiming from_pack(const nlohmann::json& data);
};

constexpr int kEffectParticles = 5;  // per burst
constexpr double kParticleDistance = 200.0;
constexpr double kParticleWidth = 40.0;
constexpr double kParticleFlight = 0.5;
constexpr double kParticleFadeDelay = 0.2;
constexpr double kParticleFade = 0.25;
constexpr std::uint32_t kParticleTint = 0xFAEAB6;

struct ParticleState {
  double dx = 0, dy = 0;  // from the effect's centre, screen units (y down), effect scale applied
  double alpha = 1;
  double width = 0;  // on-screen width
};

// One particle `age` seconds into its flight along `angle`, for an effect of `scale`.
ParticleState particle_at(double angle, double age, double scale);
// The same with the direction given as its cosine and sine (kept per particle, so a frame with
// thousands of particles does no trigonometry).
ParticleState particle_at(double cos_a, double sin_a, double age, double scale);

struct HitEffect {
  double x = 0, y = 0;  // screen position of the centre
  double age = 0;
  // A copy bursts once when it enters the screen and once more from the note's own call.
  std::array<double, 2 * kEffectParticles> angles{};
  std::array<double, 2 * kEffectParticles> cos_a{}, sin_a{};
};

class HitEffectList {
 public:
  void configure(const EffectTiming& timing, double scale);
  void seed(std::uint32_t s) { rng_.seed(s); }
  void spawn(double x, double y);
  // Ages every effect; copies whose animation ended are gone.
  void advance(double dt);
  void clear() { live_.clear(); }

  const std::vector<HitEffect>& live() const { return live_; }
  const EffectTiming& timing() const { return timing_; }
  double scale() const { return scale_; }
  std::uint64_t started() const { return started_; }

 private:
  EffectTiming timing_;
  double scale_ = 1.0;
  std::vector<HitEffect> live_;
  std::mt19937 rng_{12345};
  std::uint64_t started_ = 0;
};

}  // namespace play
