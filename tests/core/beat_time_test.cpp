/*
 * Checks beat times written as whole, numerator and denominator: their value, text form,
 * arithmetic, and conversion to and from seconds through a tempo list. The conversion test also
 * writes the global Game, whose bpm_list serves when no list is passed, so it runs on a fixture
 * that resets Game. The other tests hand over their inputs as arguments. Fraction results are
 * optional: one that fits compares straight against a BeatTime, one that does not is empty.
 */
#include "core/beat_time.h"

#include <gtest/gtest.h>

using namespace core;

namespace {
// Game is global, so a bpm_list left behind by one test would change the default tempo of the
// next.
struct GameReset : ::testing::Test {
  void SetUp() override { Game.reset(); }
  void TearDown() override { Game.reset(); }
};
}  // namespace

TEST(BeatTimeTest, Beats) {
  EXPECT_DOUBLE_EQ(BeatTime(2, 1, 4).beats(), 2.25);
  // With a denominator of 0 or -2 the fraction is dropped and the whole part stands alone.
  EXPECT_DOUBLE_EQ(BeatTime(3, 5, 0).beats(), 3.0);
  EXPECT_DOUBLE_EQ(BeatTime(1, 3, -2).beats(), 1.0);
  EXPECT_DOUBLE_EQ(BeatTime(-2, 1, 2).beats(), -1.5);
  EXPECT_DOUBLE_EQ(BeatTime(-1, -1, 2).beats(), -1.5);
}

TEST_F(GameReset, BeatToSecond) {
  // At 120 bpm a beat lasts 0.5 s, at 60 it lasts 1 s, so beat 6 is 4 * 0.5 + 2 * 1 = 4.0 and a
  // factor of 2 halves it. Beat -1 gives 0.0 on the two-tempo list but -0.5 on the one-tempo list.
  BpmList two = {{{0, 0, 1}, 120}, {{4, 0, 1}, 60}};
  BpmList one = {{{0, 0, 1}, 120}};
  struct Case {
    BeatTime t;
    const BpmList* list;
    double factor, want;
  } cases[] = {
      {{2, 0, 1}, &two, 1, 1.0},   {{6, 0, 1}, &two, 1, 4.0}, {{-1, 0, 1}, &two, 1, 0.0},
      {{-1, 0, 1}, &one, 1, -0.5}, {{6, 0, 1}, &two, 2, 2.0}, {{4, 1, 2}, &two, 1, 2.5},
  };
  for (auto& c : cases)
    EXPECT_DOUBLE_EQ(Tools::array_beat_to_second(c.t, c.factor, c.list), c.want)
        << Tools::array_beat_to_string(c.t);

  Game.bpm_list = two;
  EXPECT_DOUBLE_EQ(Tools::array_beat_to_second({6, 0, 1}), 4.0);  // defaults to Game's list
  EXPECT_DOUBLE_EQ(Tools::second_to_beat(3.0), 5.0);
  // Before zero the first tempo is extended backwards: -1 s at 120 bpm is beat -2.
  EXPECT_DOUBLE_EQ(Tools::second_to_beat(-1.0), -2.0);
  EXPECT_DOUBLE_EQ(Tools::second_to_beat(1.0), 2.0);
  // Round trip on a three-tempo list.
  Game.bpm_list = {{{0, 0, 1}, 100}, {{3, 1, 2}, 150}, {{10, 0, 1}, 75}};
  for (double b : {0.0, 1.25, 3.5, 7.0, 12.0})
    EXPECT_NEAR(Tools::second_to_beat(Tools::beat_to_second(b, 1.0, Game.bpm_list)), b, 1e-9);
}

TEST(ToolsTest, TextForms) {
  EXPECT_EQ(Tools::array_beat_to_string({1, 2, 4}), "1 2 4");
  EXPECT_EQ(Tools::array_beat_to_string({-1, -1, 2}), "-1 -1 2");
  using V = std::vector<long long>;
  EXPECT_EQ(Tools::string_time_to_array("1 2 4"), (V{1, 2, 4}));
  // Two spaces enclose an empty field, which reads as 0 and keeps its place.
  EXPECT_EQ(Tools::string_time_to_array("1  2"), (V{1, 0, 2}));
  EXPECT_EQ(Tools::string_time_to_array("3 1"), (V{3, 1}));
  EXPECT_EQ(Tools::string_time_to_array("-3 2.9 x"), (V{-3, 2, 0}));
  BeatTime t;
  EXPECT_TRUE(Tools::string_to_beat_time("-1 -1 2", t));
  EXPECT_EQ(t, BeatTime(-1, -1, 2));
  EXPECT_FALSE(Tools::string_to_beat_time("3 1", t));
  // 99999999999 fits a long long but not a 32-bit part of a BeatTime.
  EXPECT_FALSE(Tools::string_to_beat_time("99999999999 0 1", t));
}

TEST(ToolsTest, FractionArithmetic) {
  EXPECT_EQ(Tools::fraction_add_sub({1, 1, 2}, {0, 3, 4}, true), BeatTime(2, 1, 4));
  EXPECT_EQ(Tools::fraction_add_sub({0, 1, 4}, {0, 3, 4}, false), BeatTime(0, -1, 2));
  EXPECT_EQ(Tools::fraction_add_sub({1, 0, 1}, {2, 1, 2}, false), BeatTime(-1, -1, 2));
  EXPECT_EQ(Tools::fraction_add_sub({3, 2, 4}, {0, 0, 1}, true), BeatTime(3, 1, 2));
  EXPECT_EQ(Tools::fraction_add_sub({2, 2, 2}, {1, 0, 1}, false), BeatTime(2, 0, 1));
  // A denominator of 0 counts as whole beats instead of dividing by zero.
  EXPECT_EQ(Tools::fraction_add_sub({3, 5, 0}, {0, 1, 2}, true), BeatTime(3, 1, 2));

  EXPECT_EQ(Tools::multiply_fraction_array({1, 1, 3}, 3), BeatTime(4, 0, 1));
  EXPECT_EQ(Tools::multiply_fraction_array({0, 1, 2}, -3), BeatTime(-2, 1, 2));
  EXPECT_EQ(Tools::multiply_fraction_array({5, 1, 2}, 0), BeatTime(0, 0, 1));
  EXPECT_EQ(Tools::multiply_fraction_array({0, 2, 8}, 3), BeatTime(0, 3, 4));

  EXPECT_EQ(Tools::divide_fraction_array({1, 1, 2}, 3), BeatTime(0, 1, 2));
  EXPECT_EQ(Tools::divide_fraction_array({0, 0, 1}, 5), BeatTime(0, 0, 1));
  EXPECT_EQ(Tools::divide_fraction_array({7, 0, 1}, 2), BeatTime(3, 1, 2));
  EXPECT_EQ(Tools::divide_fraction_array({7, 0, 1}, 0), BeatTime(7, 0, 1));
  BeatTime neg = Tools::divide_fraction_array({1, 1, 2}, -3).value();
  EXPECT_DOUBLE_EQ(neg.beats(), -0.5);
  // The sign has to move to the numerator: beats() drops a fraction over -2, as the Beats test
  // shows.
  EXPECT_GT(neg.den, 0);
}

TEST(ToolsTest, FractionsAreExactOrRefusedWhenTheyDoNotFit) {
  // 1073741823/2147483646 is exactly 1/2 and max/max is 1, so the first sum is 2147483001 1/2
  // although the product of the denominators is far past 32 bits.
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  // Products past 64 bits on the way that still reduce to a time.
  EXPECT_EQ(Tools::fraction_add_sub({2147483000, 1073741823, 2147483646}, {0, max, max}, true),
            BeatTime(2147483001, 1, 2));
  EXPECT_EQ(Tools::fraction_add_sub({-2147483000, -1073741823, 2147483646}, {0, max, max}, false),
            BeatTime(-2147483001, -1, 2));
  EXPECT_EQ(Tools::multiply_fraction_array({0, 1, 2147483646}, 2147483646), BeatTime(1, 0, 1));
  EXPECT_EQ(Tools::divide_fraction_array({max, 0, 1}, max), BeatTime(1, 0, 1));

  // Results whose parts do not fit come back empty instead of clamped part by part.
  struct Case {
    // 65536 * 65537 is 4295032832, past the 32-bit limit of 2147483647, and that sum has no common
    // factor left to cancel.
    const char* what;
    std::optional<BeatTime> got;
  } refused[] = {
      {"denominator 65536 x 65537", Tools::fraction_add_sub({0, 1, 65536}, {0, 1, 65537}, true)},
      {"whole part past the top", Tools::fraction_add_sub({max, 0, 1}, {1, 0, 1}, true)},
      {"whole part past the bottom", Tools::fraction_add_sub({-max, 0, 1}, {2, 0, 1}, false)},
      {"huge factor", Tools::multiply_fraction_array({1, 1, 1073741824}, 1ll << 33)},
      {"whole beats times a big factor", Tools::multiply_fraction_array({1000000, 1, 3}, 3000)},
      {"divided past the denominator", Tools::divide_fraction_array({0, 1, 65536}, 65537)},
      {"smallest divisor",
       Tools::divide_fraction_array({1, 0, 1}, std::numeric_limits<long long>::min())},
  };
  for (const auto& c : refused) EXPECT_FALSE(c.got.has_value()) << c.what;
}

TEST(ToolsTest, IntegerHelpers) {
  EXPECT_EQ(Tools::gcd(-12, 18), 6);
  EXPECT_EQ(Tools::gcd(7, 0), 7);
  EXPECT_EQ(Tools::lcm(4, 6), 12);
  EXPECT_EQ(Tools::lcm(0, 6), 0);
  // Quotient and remainder truncate toward zero and fit together: -3 * 2 - 1 = -7. A divisor of 0
  // gives 0.
  EXPECT_EQ(Tools::floor_div(-7, 2), -3);
  EXPECT_EQ(Tools::floor_div(7, 0), 0);
  EXPECT_EQ(Tools::modulo(-7, 2), -1);
  EXPECT_EQ(Tools::sign(0.0), 1);
  EXPECT_EQ(Tools::sign(-0.1), -1);

  struct Item {
    double start_time_second;
  };
  std::vector<Item> items = {{3}, {1}, {2}, {1}};
  std::vector<const Item*> ptrs;
  for (auto& i : items) ptrs.push_back(&i);
  // Items 1 and 3 tie at 1, and the earlier pointer wins.
  EXPECT_EQ(Tools::get_minimum_time(ptrs), &items[1]);
}
