/*
 * Checks the easing functions that turn a progress x from 0 to 1 into an eased value, and the
 * number and name tables around them. Eases are looked up by number: ease_number turns a name into
 * one, get_ease evaluates it, and the legacy and compose functions map other notations onto the
 * same numbers. Formulas typed as text go through CustomFunction instead. The tests share no
 * state, so their order does not matter.
 */
#include "core/easing.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace core;

TEST(Easing, EveryEaseRunsFromZeroToOne) {
  // Ease numbers start at 1 while ease_list is indexed from 0, hence n - 1 for the name in a
  // failure message.
  for (int n = 1; n <= 31; ++n) {
    EXPECT_NEAR(get_ease(n, 0.0), 0.0, 1e-9) << ease_list[n - 1];
    EXPECT_NEAR(get_ease(n, 1.0), 1.0, 1e-9) << ease_list[n - 1];
  }
  // Exact endpoints, not the formula's 2^-10.
  EXPECT_EQ(get_ease(ease_number("easeInExpo"), 0.0), 0.0);
  EXPECT_EQ(get_ease(ease_number("easeOutExpo"), 1.0), 1.0);
}

TEST(Easing, MidpointsAndOvershoot) {
  // The expected values come from the curve formulas: easeInQuart at 0.5 is 0.5^4 = 0.0625, and
  // easeOutQuad at 0.25 is 1 - 0.75^2 = 0.4375.
  struct Case {
    const char* name;
    double x, want;
  } cases[] = {
      {"easeInSine", 0.5, 0.2928932188}, {"easeInQuart", 0.5, 0.0625},
      {"easeInExpo", 0.5, 0.03125},      {"easeOutBounce", 0.5, 0.765625},
      {"easeInBounce", 0.5, 0.234375},   {"easeOutBack", 0.5, 1.0876975},
      {"easeInElastic", 0.5, -0.015625}, {"easeOutQuad", 0.25, 0.4375},
      {"easeInOutCubic", 0.75, 0.9375},  {"easeOutSine", 1.0 / 3, 0.5},
  };
  for (auto& c : cases) EXPECT_NEAR(get_ease(ease_number(c.name), c.x), c.want, 1e-6) << c.name;
  // An InOut curve joins its two mirrored halves at the middle, so it must pass through 0.5 there.
  for (int n = 1; n <= 31; ++n) {
    if (ease_list[n - 1].find("InOut") != std::string_view::npos) {
      EXPECT_NEAR(get_ease(n, 0.5), 0.5, 1e-9) << ease_list[n - 1];
    }
  }

  // Finds the lowest or highest value over 10001 evenly spaced samples. The start value of 1e9 or
  // -1e9 lies far outside the curves, so the first sample replaces it.
  auto extreme = [](const char* name, bool low) {
    double best = low ? 1e9 : -1e9;
    for (int i = 0; i <= 10000; ++i) {
      double v = get_ease(ease_number(name), i / 10000.0);
      best = low ? std::min(best, v) : std::max(best, v);
    }
    return best;
  };
  EXPECT_NEAR(extreme("easeInBack", true), -0.100, 2e-3);
  EXPECT_NEAR(extreme("easeOutBack", false), 1.100, 2e-3);
  EXPECT_NEAR(extreme("easeInOutBack", true), -0.100, 2e-3);
  EXPECT_NEAR(extreme("easeInOutBack", false), 1.100, 2e-3);
  EXPECT_NEAR(extreme("easeInElastic", true), -0.373, 2e-3);
  EXPECT_NEAR(extreme("easeOutElastic", false), 1.373, 2e-3);
  EXPECT_NEAR(extreme("easeInOutElastic", true), -0.118, 2e-3);
  EXPECT_NEAR(extreme("easeInOutElastic", false), 1.118, 2e-3);
}

TEST(Easing, OutOfRangeNumbers) {
  // 0 counts from the end of the list.
  EXPECT_DOUBLE_EQ(get_ease(0, 0.3), get_ease(31, 0.3));
  // Counting back from 0 as 31 reaches 1 at -30, so -31 is off the list just as 32 is, and both
  // return x unchanged.
  EXPECT_DOUBLE_EQ(get_ease(-1, 0.3), get_ease(30, 0.3));
  EXPECT_DOUBLE_EQ(get_ease(32, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(get_ease(-31, 0.3), 0.3);
}

TEST(Easing, LegacyNumbering) {
  // Legacy numbers outside 1 to 29 give 0, which get_ease would play as ease 31, not as linear.
  struct Case {
    int legacy, ease;
  } to_ease[] = {{1, 1}, {2, 3}, {3, 2}, {29, 28}, {28, 31}, {30, 0}, {0, 0}, {-4, 0}};
  for (auto& c : to_ease) EXPECT_EQ(legacy_to_ease(c.legacy), c.ease) << c.legacy;
  // An ease without a legacy number falls back to 1, the linear one.
  EXPECT_EQ(ease_to_legacy(19), 1);  // easeInOutExpo has no legacy number
  EXPECT_EQ(ease_to_legacy(16), 1);
  EXPECT_EQ(ease_to_legacy(0), 1);
  // Every legacy number survives the round trip.
  for (int l = 1; l <= 29; ++l) EXPECT_EQ(ease_to_legacy(legacy_to_ease(l)), l);
}

TEST(Easing, SplittingAndComposingNames) {
  struct Case {
    const char *name, *kind, *dir;
  } cases[] = {{"easeLinear", "Linear", "In"},
               {"easeInOutBounce", "Bounce", "InOut"},
               {"easeOutQuint", "Quint", "Out"},
               {"easeInSine", "Sine", "In"}};
  for (auto& c : cases) {
    auto p = split_ease_part(c.name);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.direction, c.dir);
  }
  // The kind list is the kinds of ease_list in order of first appearance.
  std::vector<std::string> kinds;
  for (auto name : ease_list) {
    auto k = split_ease_part(name).kind;
    if (std::find(kinds.begin(), kinds.end(), k) == kinds.end()) kinds.push_back(k);
  }
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(kinds.size(), ease_kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i], ease_kinds[i]);

  EXPECT_EQ(compose_ease("Quad", "InOut"), 7);
  // Linear has a single entry, so the direction is ignored; splitting its name reports "In".
  EXPECT_EQ(compose_ease("Linear", "Out"), 1);
  for (int n = 2; n <= 31; ++n) {
    auto p = split_ease_part(ease_list[n - 1]);
    EXPECT_EQ(compose_ease(p.kind, p.direction), n);
  }
  EXPECT_EQ(capitalize_first_letter(""), "");
  EXPECT_EQ(capitalize_first_letter("sine"), "Sine");
}

TEST(Easing, CustomFunctions) {
  CustomFunction square("x^2");
  EXPECT_TRUE(square.ok());
  EXPECT_DOUBLE_EQ(square.eval(0.5), 0.25);

  // Anything without a usable value plays as the plain progress.
  for (const char* text : {"x*(", "", "y+1", "1/(x-0.5)", "sqrt(-1)"}) {
    CustomFunction f(text);
    EXPECT_DOUBLE_EQ(f.eval(0.5), 0.5) << text;
  }
  EXPECT_FALSE(CustomFunction("x*(").ok());
  EXPECT_FALSE(CustomFunction("x*(").error().empty());

  // Each failure says why; a usable value says nothing.
  for (const char* text : {"x*(", "1/(x-0.5)", "sqrt(-1)"}) {
    std::string why;
    CustomFunction(text).eval(0.5, &why);
    EXPECT_FALSE(why.empty()) << text;
  }
  std::string why;
  // The same formula fails only at x = 0.5, where it divides by zero; here it is 1 / -0.25 = -4.
  EXPECT_DOUBLE_EQ(CustomFunction("1/(x-0.5)").eval(0.25, &why), -4.0);
  EXPECT_TRUE(why.empty());

  // Copies parse their own formula and stay usable after the source goes.
  CustomFunction copy;
  {
    CustomFunction src("1-x");
    copy = src;
  }
  EXPECT_DOUBLE_EQ(copy.eval(0.25), 0.75);
  CustomFunction moved(std::move(copy));
  EXPECT_DOUBLE_EQ(moved.eval(0.25), 0.75);
}
