#include "play/hit_effect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HitEffectTiming, CellsAndLifetimeFromPack) {
  struct Case {
    const char* data;
    double cell_time;
    int last_cell;
    double length;
  };
  for (const Case& c : {
           Case{R"({"effect_grid":[4,4]})", 1.0 / 60, 14, 17.0 / 60},
           Case{R"({"effect_grid":[5,4],"effect_duration":1.0})", 0.05, 18, 1.05},
           Case{R"({"effect_grid":[5,2],"effect_duration":0.5})", 0.05, 8, 0.55},
       }) {
    auto t = play::EffectTiming::from_pack(nlohmann::json::parse(c.data));
    EXPECT_NEAR(t.cell_time, c.cell_time, 1e-12) << c.data;
    EXPECT_NEAR(t.length(), c.length, 1e-12) << c.data;
    // Cell i is shown from i * cell_time; the last cell of the grid never is.
    for (int i = 0; i <= c.last_cell; ++i) {
      EXPECT_EQ(t.cell_at(i * t.cell_time), i) << c.data;
      EXPECT_EQ(t.cell_at((i + 0.5) * t.cell_time), i) << c.data;
    }
    EXPECT_EQ(t.cell_at(t.length() - 1e-6), c.last_cell) << c.data;
  }
}

TEST(HitEffectTiming, CopyRemovedAtAnimationEndTakingParticles) {
  play::HitEffectList list;
  list.configure(play::EffectTiming::from_pack(nlohmann::json::parse(R"({"effect_grid":[4,4]})")),
                 1.0);
  list.spawn(10, 20);
  ASSERT_EQ(list.live().size(), 1u);
  EXPECT_EQ(list.live()[0].angles.size(), 10u);  // two bursts of five
  for (int f = 0; f < 16; ++f) list.advance(1.0 / 60);
  ASSERT_EQ(list.live().size(), 1u);
  // 17/60 s: gone while its particles are still flying (they need 0.5 s).
  EXPECT_LT(play::particle_at(0, list.live()[0].age, 1).dx, 200.0);
  list.advance(1.0 / 60);
  EXPECT_TRUE(list.live().empty());
  EXPECT_EQ(list.started(), 1u);
}

TEST(HitEffectParticles, FlightFadeAndScale) {
  auto mid = play::particle_at(0, 0.25, 1);
  EXPECT_NEAR(mid.dx, 200 * std::sqrt(1 - 0.25), 1e-9);  // circular ease out at half way
  EXPECT_DOUBLE_EQ(mid.alpha, 1 - 0.05 / 0.25);
  EXPECT_DOUBLE_EQ(play::particle_at(0, 0.2, 1).alpha, 1.0);
  EXPECT_DOUBLE_EQ(play::particle_at(0, 0.45, 1).alpha, 0.0);
  // Effect scale 2: 400 units out, 80 wide.
  auto end = play::particle_at(std::acos(-1.0) / 2, 1.0, 2);
  EXPECT_NEAR(end.dy, 400, 1e-9);
  EXPECT_NEAR(end.dx, 0, 1e-9);
  EXPECT_DOUBLE_EQ(end.width, 80);
}

}  // namespace
