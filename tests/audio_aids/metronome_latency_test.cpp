// Metronome ticks over a tempo list, and the latency read from taps.
#include <gtest/gtest.h>

#include "audio_aids/metronome.h"
#include "audio_aids/output_latency.h"
#include "core/settings.h"

namespace {

TEST(Metronome, TicksFallOnTheBeatsOfTwoTemposWithTheBarsAccented) {
  // 120 BPM for four beats (2 s), then 60 BPM.
  const core::BpmList list = {{core::BeatTime(0, 0, 1), 120}, {core::BeatTime(4, 0, 1), 60}};
  const std::vector<audio_aids::Tick> t = audio_aids::metronome_ticks(list, 0, 6.5);
  const double want[] = {0, 0.5, 1, 1.5, 2, 3, 4, 5, 6};
  ASSERT_EQ(t.size(), std::size(want));
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_NEAR(t[i].seconds, want[i], 1e-9) << i;
    EXPECT_EQ(t[i].beat, static_cast<long long>(i));
    EXPECT_EQ(t[i].accent, i % 4 == 0) << i;
  }
  // A window between beats has none; one starting on a beat has it; none before the chart.
  EXPECT_TRUE(audio_aids::metronome_ticks(list, 2.1, 2.9).empty());
  ASSERT_EQ(audio_aids::metronome_ticks(list, 3, 3.1).size(), 1u);
  EXPECT_EQ(audio_aids::metronome_ticks(list, -3, 0.1).size(), 1u);
  // Three beats to the bar.
  const auto waltz = audio_aids::metronome_ticks(list, 0, 2.9, 3);
  ASSERT_EQ(waltz.size(), 5u);
  EXPECT_TRUE(waltz[3].accent);
  EXPECT_FALSE(waltz[4].accent);
}

TEST(Metronome, TheSchedulerPlaysEachTickOnceAndStartsAgainAfterAJump) {
  const core::BpmList list = {{core::BeatTime(0, 0, 1), 120}};
  audio_aids::MetronomeScheduler m;
  std::vector<double> played;
  auto play = [&](const audio_aids::Tick& t) { played.push_back(t.seconds); };
  for (double now = 0; now < 2.0; now += 1.0 / 60) m.update(list, now, play);
  EXPECT_EQ(played, (std::vector<double>{0, 0.5, 1, 1.5, 2}));  // 2 s is within the lookahead
  played.clear();
  m.update(list, 10.2, play);  // a seek
  m.update(list, 10.25, play);
  EXPECT_TRUE(played.empty());
  for (double now = 10.25; now < 10.6; now += 1.0 / 60) m.update(list, now, play);
  EXPECT_EQ(played, (std::vector<double>{10.5}));
}

TEST(OutputLatency, KeptPerDeviceInTheSettingsAndMeasuredFromTaps) {
  Option.reset();
  EXPECT_EQ(audio_aids::output_latency_ms("USB DAC"), 0);
  audio_aids::set_output_latency_ms("USB DAC", 42.4);
  audio_aids::set_output_latency_ms("内置扬声器 \"A\"", 9000);  // clamped
  EXPECT_EQ(audio_aids::output_latency_ms("USB DAC"), 42);
  EXPECT_EQ(audio_aids::output_latency_ms("内置扬声器 \"A\""), audio_aids::kMaxLatencyMs);
  EXPECT_EQ(audio_aids::output_latency_ms("other"), 0);
  Option.set_value("extra", "output_latency", std::string("{broken"));
  EXPECT_EQ(audio_aids::output_latency_ms("USB DAC"), 0);

  const std::vector<double> ticks = {1, 1.6, 2.2, 2.8, 3.4};
  // Taps 80 ms late, one stray early tap.
  EXPECT_NEAR(audio_aids::latency_from_taps(ticks, {1.08, 1.68, 2.1, 2.88, 3.48}), 80, 1e-6);
  EXPECT_EQ(audio_aids::latency_from_taps(ticks, {}), 0);
  Option.reset();
}

}  // namespace
