// The tempo finder panel on a song file, and the latency calibration on the app's mixer run by
// frame time.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "audio_aids/output_latency.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "shell/audio_page.h"
#include "shell/tempo_finder_panel.h"
#include "temp_dir.h"

namespace {

TEST(TempoFinderPanel, FindsTheTempoOfASongFileOnAWorkerAndTapsCountOnTheSong) {
  TempDir dir;
  const std::string path = dir.str() + "clicks.wav";
  {
    // 30 s of clicks at 140 BPM from 0.3 s, written by the mixer itself.
    platform::Mixer m(44100);
    auto click = platform::make_tone(2000, 0.02, 44100, 0.8f, 0.0);
    platform::WavRenderer w(m, 441);
    ASSERT_TRUE(w.open(path));
    for (int k = 0; k < 70; ++k) m.play_sound(click, 1.0f, 0.3 + k * 60.0 / 140);
    for (int i = 0; i < 3000; ++i) w.step();
    ASSERT_TRUE(w.close());
  }
  shell::TempoFinderPanel panel;
  panel.detect();  // no song yet
  EXPECT_FALSE(panel.busy());
  EXPECT_EQ(panel.error(), "请先选择歌曲");
  panel.set_song_file(path);
  panel.detect();
  EXPECT_TRUE(panel.busy());
  for (int i = 0; i < 4000 && panel.busy(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    panel.poll();
  }
  ASSERT_FALSE(panel.busy());
  const audio_aids::TempoGuess g = panel.result();
  ASSERT_TRUE(g.ok) << panel.error();
  EXPECT_NEAR(g.bpm, 140, 0.5);
  EXPECT_NEAR(g.offset, 0.3, 0.01);
  // Another song drops the result; a file that is no song says so.
  panel.set_song_file(dir.write("not.wav", "nothing here"));
  EXPECT_FALSE(panel.result().ok);
  panel.detect();
  for (int i = 0; i < 1000 && panel.busy(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    panel.poll();
  }
  EXPECT_NE(panel.error().find("无法读取歌曲"), std::string::npos) << panel.error();

  // Taps on a playing song give the first beat as well as the tempo.
  double song = -1;
  panel.song_position = [&] { return song; };
  for (int k = 0; k < 6; ++k) {
    song = 10.05 + k * 0.5;
    panel.tap(100 + k);  // the wall clock is not what counts then
  }
  EXPECT_NEAR(panel.tap_bpm(), 120, 1e-6);
  EXPECT_NEAR(panel.tap_offset(), 0.05, 1e-6);
  song = -1;
  panel.tap(200);  // without the song: a new count, no first beat
  panel.tap(200.75);
  EXPECT_NEAR(panel.tap_bpm(), 80, 1e-6);
  EXPECT_LT(panel.tap_offset(), 0);
}

TEST(AudioPage, TapsBehindTheTicksMeasureTheLatencyAndTheFlashFollowsTheSetting) {
  Option.reset();
  platform::audio().clock_by_frames(512);
  shell::AudioPage page;
  page.set_latency_ms(100);
  page.start();
  ASSERT_TRUE(page.running());
  const double t0 = platform::audio().mixer().now() + 0.3;  // the first tick
  auto run_to = [&](double t) {
    while (platform::audio().mixer().now() < t) {
      platform::audio().advance(1.0 / 60);
      page.schedule();
    }
  };
  // Lit from 100 ms after a tick, for a short while.
  run_to(t0 + 0.05);
  EXPECT_FALSE(page.flashing());
  run_to(t0 + 0.12);
  EXPECT_TRUE(page.flashing());
  run_to(t0 + 0.4);
  EXPECT_FALSE(page.flashing());
  // Taps 70 ms after each tick (the first two are only finding the beat).
  EXPECT_LT(page.measured_ms(), 0);
  for (int k = 1; k <= 8; ++k) {
    run_to(t0 + k * shell::AudioPage::kPeriod + 0.07);
    page.tap();
  }
  EXPECT_NEAR(page.measured_ms(), 70, 1000.0 / 60 + 1);  // taps land on frames
  page.stop();
  EXPECT_FALSE(page.running());
  EXPECT_EQ(audio_aids::output_latency_ms(page.device()), 100);
  Option.reset();
}

}  // namespace
