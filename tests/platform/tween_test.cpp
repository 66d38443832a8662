#include "platform/tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/deferred.h"
#include "platform/timer.h"
#include "platform/worker.h"

using platform::Ease;
using platform::Transition;

TEST(Ease, CurvesHitTheirKnownValues) {
  struct Case {
    Transition trans;
    Ease ease;
    double t, want;
  } cases[] = {
      {Transition::Linear, Ease::In, 0.3, 0.3},
      {Transition::Linear, Ease::Out, 0.3, 0.3},
      {Transition::Cubic, Ease::In, 0.5, 0.125},
      {Transition::Cubic, Ease::Out, 0.5, 0.875},
      {Transition::Cubic, Ease::InOut, 0.25, 0.0625},
      {Transition::Cubic, Ease::InOut, 0.5, 0.5},
      {Transition::Circ, Ease::Out, 0.5, std::sqrt(0.75)},
      {Transition::Circ, Ease::In, 0.5, 1 - std::sqrt(0.75)},
      {Transition::Circ, Ease::InOut, 0.75, 0.5 + std::sqrt(0.75) / 2},
      {Transition::Quad, Ease::Out, 0.5, 0.75},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(platform::ease_value(c.trans, c.ease, c.t), c.want, 1e-12)
        << int(c.trans) << " " << int(c.ease) << " " << c.t;
  // Ends are exact and out-of-range input is clamped, for every curve.
  for (int tr = 0; tr <= int(Transition::Back); ++tr)
    for (Ease e : {Ease::In, Ease::Out, Ease::InOut}) {
      EXPECT_EQ(platform::ease_value(Transition(tr), e, 0), 0.0);
      EXPECT_EQ(platform::ease_value(Transition(tr), e, 1), 1.0);
      EXPECT_EQ(platform::ease_value(Transition(tr), e, 2), 1.0);
      EXPECT_NEAR(platform::ease_value(Transition(tr), e, -1), 0.0, 1e-12);
    }
}

TEST(Tween, SequenceParallelDelayAndCallbacks) {
  platform::TweenRunner runner;
  float x = 0, alpha = 1;
  std::vector<std::string> log;
  // The hit-effect particle: move out over 0.5 s while, after 0.2 s, fading over 0.25 s.
  runner.create()
      ->property(&x, 200.f, 0.5, Transition::Circ, Ease::Out)
      .parallel()
      .property(&alpha, 0.f, 0.25)
      .delay(0.2)
      .callback([&] { log.push_back("moved"); })
      .property(&x, 0.f, 1.0)
      .on_finished([&] { log.push_back("done"); });
  runner.step(0.1);
  EXPECT_NEAR(x, 200 * std::sqrt(1 - 0.8 * 0.8), 1e-3);
  EXPECT_FLOAT_EQ(alpha, 1);  // still waiting
  runner.step(0.225);         // t = 0.325: half way through the fade
  EXPECT_NEAR(alpha, 0.5, 1e-5);
  runner.step(0.175);  // t = 0.5: step ends, the callback step runs at once
  EXPECT_FLOAT_EQ(x, 200);
  EXPECT_FLOAT_EQ(alpha, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"moved"}));
  runner.step(0.5);  // the last track read its start (200) when its step began
  EXPECT_NEAR(x, 100, 1e-3);
  runner.step(10);  // a long frame finishes exactly
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"moved", "done"}));
  EXPECT_EQ(runner.count(), 0u);
}

TEST(Tween, KillAndOwnerStopWrites) {
  platform::TweenRunner runner;
  double v = 0;
  auto t = runner.create();
  t->property(&v, 1.0, 1.0);
  runner.step(0.5);
  t->kill();
  runner.step(0.5);
  EXPECT_DOUBLE_EQ(v, 0.5);

  auto owner = std::make_shared<double>(0);
  runner.create()->bind(owner).property(owner.get(), 5.0, 1.0);
  double* raw = owner.get();
  runner.step(0.2);
  EXPECT_NEAR(*raw, 1.0, 1e-9);
  owner.reset();  // must not write through the freed pointer (ASan would catch it)
  runner.step(0.2);
  EXPECT_EQ(runner.count(), 0u);
}

TEST(Tween, CallbacksMayCreateTweensAndKillEverything) {
  platform::TweenRunner runner;
  float a = 0;
  runner.create()->callback([&] { runner.create()->property(&a, 1.f, 1.0); });
  runner.step(0.1);
  EXPECT_FLOAT_EQ(a, 0);  // the new tween starts with the next step
  runner.step(0.5);
  EXPECT_FLOAT_EQ(a, 0.5f);
  runner.create()->callback([&] { runner.kill_all(); });
  runner.step(0.1);
  EXPECT_EQ(runner.count(), 0u);
}

TEST(FramePlayer, EffectGridTimings) {
  // A 4x4 grid at 1/60 s per cell: cells 0..14 (the last is never shown), 17 cells long.
  const double cell = 1.0 / 60;
  platform::FramePlayer p;
  p.add("start", platform::FrameAnimation::sequence(0, 14, cell, 17 * cell));
  std::string finished;
  p.on_finished = [&](const std::string& n) { finished = n; };
  ASSERT_TRUE(p.play("start"));
  EXPECT_EQ(p.cell(), 0);
  std::vector<int> seen{p.cell()};
  for (int i = 0; i < 16; ++i) {
    p.step(cell);
    seen.push_back(p.cell());
  }
  EXPECT_EQ(seen.back(), 14);  // held after the last key
  EXPECT_EQ(seen[14], 14);
  EXPECT_EQ(seen[7], 7);
  EXPECT_TRUE(p.playing());
  p.step(cell);
  EXPECT_FALSE(p.playing());
  EXPECT_EQ(finished, "start");
  EXPECT_FALSE(p.play("nope"));

  auto r = platform::grid_cell(6, 4, 4, 512, 256);
  EXPECT_EQ(r.x, 256);
  EXPECT_EQ(r.y, 64);
  EXPECT_EQ(r.w, 128);
  EXPECT_EQ(r.h, 64);
}

TEST(FramePlayer, LoopingWraps) {
  platform::FramePlayer p;
  p.add("spin", platform::FrameAnimation::sequence(0, 3, 0.1, 0.4, true));
  p.play("spin");
  p.step(0.45);
  EXPECT_EQ(p.cell(), 0);
  EXPECT_TRUE(p.playing());
  p.step(0.2);
  EXPECT_EQ(p.cell(), 2);
}

TEST(RepeatingTimer, FiresOncePerStepAndStops) {
  int n = 0;
  platform::RepeatingTimer t(0.25, [&] { ++n; });
  t.step(0.2);
  EXPECT_EQ(n, 0);
  t.step(0.1);
  EXPECT_EQ(n, 1);
  t.step(5);  // a stalled frame does not replay 20 timeouts
  EXPECT_EQ(n, 2);
  t.stop();
  t.step(1);
  EXPECT_EQ(n, 2);
  t.start();
  t.step(0.25);
  EXPECT_EQ(n, 3);
}

TEST(Worker, JoinsOnLeaveAndSeesTheStopRequest) {
  platform::DeferredQueue queue;
  std::atomic<bool> stopped{false};
  {
    platform::Worker w([&](std::stop_token st) {
      queue.post([] {});
      while (!st.stop_requested()) std::this_thread::yield();
      stopped = true;
    });
  }  // leaving the scope asks the job to stop and waits for it
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(queue.empty());
  platform::Worker once([](std::stop_token) {});
  once.join();
  EXPECT_TRUE(once.done());
}
