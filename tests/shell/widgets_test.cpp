/*
 * Drives the shell's widgets through their methods alone, without a window or drawing: each test
 * sets a widget up, acts on it as a user would and reads back its value. Callbacks append to a
 * list or bump a counter, so the tests pin down when a widget notifies as well as what it holds.
 * Rejected input in the number box is also checked through the messages it leaves in the global
 * DebugLayer.
 */
#include "shell/widgets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/messages.h"

using namespace shell;

TEST(SelectButton, PressCyclesAndAlwaysNotifies) {
  SelectButton b;
  std::vector<int> sent;
  b.changed = [&](int i) { sent.push_back(i); };
  b.selections = {"A", "B", "C"};
  b.set_current_select(2);
  EXPECT_EQ(b.current_select_string(), "C");
  // From the last index, 2, a press wraps to 0.
  b.press();
  EXPECT_EQ(b.current_select(), 0);
  EXPECT_EQ(b.current_select_string(), "A");
  b.set_current_select(0);  // same index still notifies
  EXPECT_EQ(sent, (std::vector<int>{2, 0, 0}));
}

TEST(SelectButton, WithoutTextsOnlyStoresTheIndex) {
  SelectButton b;
  int sent = 0;
  b.changed = [&](int) { ++sent; };
  b.press();
  b.press();
  // With no texts there is no count to wrap at, so two presses simply reach 2.
  EXPECT_EQ(b.current_select(), 2);
  EXPECT_EQ(b.current_select_string(), "");
  EXPECT_EQ(sent, 0);
}

TEST(SelectTab, AssignmentClampsSilentlyPressNotifies) {
  SelectTab t;
  std::vector<int> sent;
  t.select = [&](int i) { sent.push_back(i); };
  t.set_texts({"a", "b", "c"});
  // 7 is cut to the last tab, 2, and the callback stays quiet; only press reports.
  t.set_current_select(7);
  EXPECT_EQ(t.current_select(), 2);
  EXPECT_TRUE(t.pressed(2));
  EXPECT_TRUE(sent.empty());
  t.press(0);
  EXPECT_TRUE(t.pressed(0));
  EXPECT_FALSE(t.pressed(2));
  EXPECT_EQ(sent, std::vector<int>{0});
}

TEST(NumberBox, WrapsAtBothEnds) {
  NumberBox b;  // min 0, max 5, step 1
  b.set_value(5);
  // 5 + 1 passes the maximum and lands on 0; 0 - 1 goes back to 5.
  b.increment();
  EXPECT_EQ(b.value(), 0);
  b.decrement();
  EXPECT_EQ(b.value(), 5);
}

TEST(NumberBox, CutsDownToAThousandthOfTheStep) {
  struct Case {
    double step, in;
    bool integer;
    std::string text;
    double reported;
  } cases[] = {
      {1, 2.71828, false, "2.718", 2.718},
      {1, -1.2345, false, "-1.235", -1.235},  // toward minus infinity
      {1, 2.9, true, "2", 2},
      {0.1, 0.3, false, "0.3", 0.3},
      {0.1, 1.001, false, "1.001", 1.001},  // 1.001e4 lands a hair below 10010
      {1, -4.094, false, "-4.094", -4.094},
      {10, 3.14159, false, "3.14", 3.14},
  };
  for (const auto& c : cases) {
    NumberBox b;
    // The range is widened first, since the default 0 to 5 does not hold the negative cases.
    b.min_value = -5;
    b.max_value = 5;
    b.step = c.step;
    b.integer_mode = c.integer;
    // NAN is near nothing, so the check below fails if the callback never runs.
    double got = NAN;
    b.value_changed = [&](double v) { got = v; };
    b.set_value(c.in);
    EXPECT_EQ(b.text(), c.text) << c.in;
    EXPECT_NEAR(got, c.reported, 1e-9) << c.in;
  }
}

TEST(NumberBox, TypedTextThatIsNoUsableNumberKeepsTheOldValueAndSaysWhy) {
  NumberBox b;  // min 0, max 5
  int sent = 0;
  b.value_changed = [&](double) { ++sent; };
  // Spaces around the number are accepted.
  EXPECT_TRUE(b.submit(" 3.5 "));
  EXPECT_EQ(b.value(), 3.5);
  EXPECT_EQ(sent, 1);
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"abc", "「abc」不是数字，已恢复为3.5"},
      {"", "「」不是数字，已恢复为3.5"},
      {"2x", "「2x」不是数字，已恢复为3.5"},
      {"nan", "「nan」不是有限的数字，已恢复为3.5"},
      {"-inf", "「-inf」不是有限的数字，已恢复为3.5"},
      {"1e999", "「1e999」不是有限的数字，已恢复为3.5"},
      {"5.01", "「5.01」超出范围（0 到 5），已恢复为3.5"},
      {"-1", "「-1」超出范围（0 到 5），已恢复为3.5"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so exactly one message must come from this submit.
    DebugLayer.reset();
    EXPECT_FALSE(b.submit(c.text)) << c.text;
    EXPECT_EQ(b.value(), 3.5) << c.text;
    EXPECT_EQ(b.text(), "3.5") << c.text;
    ASSERT_EQ(DebugLayer.all.size(), 1u) << c.text;
    EXPECT_EQ(DebugLayer.all[0].text, c.why);
    EXPECT_EQ(DebugLayer.all[0].type, "error");
  }
  // Still 1 from the accepted 3.5: a rejected text does not notify.
  EXPECT_EQ(sent, 1);
  // The bounds themselves are in range; the step buttons still wrap.
  EXPECT_TRUE(b.submit("5"));
  b.increment();
  EXPECT_EQ(b.value(), 0);
  DebugLayer.reset();
}

TEST(ValuePick, StepsPresetsAndLimits) {
  ValuePick p;
  p.min_value = 0;
  p.max_value = 200;
  p.step = 1;
  p.set_value(30.4);
  p.build();
  EXPECT_EQ(p.value(), 30);  // rounded to the step once built
  // The default is the value held at build time, after rounding; the kDefault preset returns to it
  // later.
  EXPECT_EQ(p.default_value(), 30);
  std::vector<double> sent;
  p.changed = [&](double v) { sent.push_back(v); };
  // Button 3 adds 100 and button 1 takes away 50: 30, 130, 80, then 180 and 280.
  p.step_button(3);
  p.step_button(1);
  EXPECT_EQ(p.value(), 80);
  p.step_button(3);
  p.step_button(3);
  EXPECT_EQ(p.value(), 280);  // allowed above the maximum by default
  p.allow_greater = false;
  // 280 + 100 would be 380; with allow_greater off it is cut to the maximum.
  p.step_button(3);
  EXPECT_EQ(p.value(), 200);
  p.preset(ValuePick::kMiddle);
  EXPECT_EQ(p.value(), 100);
  p.preset(ValuePick::kMin);
  EXPECT_EQ(p.value(), 0);
  p.preset(ValuePick::kDefault);
  EXPECT_EQ(p.value(), 30);
  // A fixed seed makes the twenty draws the same on every run.
  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i) {
    p.preset(ValuePick::kRandom, &rng);
    EXPECT_GE(p.value(), 0);
    EXPECT_LE(p.value(), 200);
  }
  // The callback was attached after build, so the first value it sees is 130, not the rounded 30.
  EXPECT_EQ(sent.front(), 130);
  std::size_t before = sent.size();
  p.set_value(p.value());  // no change, no notification
  EXPECT_EQ(sent.size(), before);
}

TEST(VisibleButton, DrivesItsTargetAndDims) {
  bool shown = true;
  VisibleButton b;
  b.target = &shown;
  // The target is already true and stays true: the button flips a state of its own, which starts
  // off, and writes that to the target instead of inverting what it finds there.
  b.press();
  EXPECT_TRUE(shown);
  EXPECT_EQ(b.opacity(), 1.0f);
  b.press();
  EXPECT_FALSE(shown);
  EXPECT_EQ(b.opacity(), 0.25f);
}

TEST(MoveButton, DragMovesDoubleTapResets) {
  MoveButton m({10, 20});
  m.drag(5, -3);
  // The first tap alone changes nothing. The next comes 1.0 later and does not pair with it, but
  // the one at 2.2 follows by 0.2 and resets the position.
  m.tap(1.0);
  EXPECT_EQ(m.position().x, 15);
  m.tap(2.0);  // too late for a double tap
  EXPECT_EQ(m.position().y, 17);
  m.tap(2.2);
  EXPECT_EQ(m.position().x, 10);
  EXPECT_EQ(m.position().y, 20);
}

TEST(ToolTip, KeptInWindowAndClosedBySecondEvent) {
  ToolTip t;
  t.open(790, -10, 200, 100, 800, 600);
  // 800 - 200 = 600 is the largest x that keeps the whole width inside; y is raised from -10 to 0.
  EXPECT_EQ(t.x(), 600);  // flush with the right edge
  EXPECT_EQ(t.y(), 0);
  t.on_input_event();  // the release of the opening press
  EXPECT_TRUE(t.is_open());
  t.on_input_event();
  EXPECT_FALSE(t.is_open());
}
