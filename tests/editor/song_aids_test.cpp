// The editor's metronome over a tempo list, and a tempo taken from 检测BPM written into the chart.
#include <gtest/gtest.h>

#include "audio_aids/aid_settings.h"
#include "core/beat_time.h"
#include "core/settings.h"
#include "editor/metronome_player.h"

namespace {

struct Played {
  double song_seconds;
  const play::SoundClip* clip;
};

TEST(MetronomePlayer, TicksOnEveryBeatOfTwoTemposOnlyWhileOnAndPlaying) {
  Option.reset();
  Game.reset();
  // 120 BPM for two beats, then 90.
  Game.bpm_list = {{core::BeatTime(0, 0, 1), 120}, {core::BeatTime(2, 0, 1), 90}};
  std::vector<Played> played;
  play::PlayAudio audio;
  audio.play_sound = [&](const play::SoundClip& c, double, double at) {
    played.push_back({at, &c});
  };
  editor::MetronomePlayer m;
  const double offset = 0.25;  // song seconds ahead of chart time
  auto run = [&](double from, double to, bool playing) {
    for (double now = from; now < to; now += 1.0 / 60) m.update(audio, now, offset, playing);
  };
  run(0, 3, true);  // off by default
  EXPECT_TRUE(played.empty());
  audio_aids::set_metronome_on(true);
  run(0, 3, false);  // paused
  EXPECT_TRUE(played.empty());
  run(0, 4.4, true);
  // Beats 0..7: 0, 0.5, then 2/3 s apart from beat 2 at 1.0 s.
  const double beats[] = {0,   0.5,           1.0,          1.0 + 2.0 / 3, 1.0 + 4.0 / 3,
                          3.0, 3.0 + 2.0 / 3, 3.0 + 4.0 / 3};
  ASSERT_EQ(played.size(), std::size(beats));
  for (std::size_t i = 0; i < played.size(); ++i)
    EXPECT_NEAR(played[i].song_seconds, beats[i] + offset, 1e-9) << i;
  // The bar's first beat (0 and 4) has its own sound.
  EXPECT_EQ(played[4].clip, played[0].clip);
  for (std::size_t i : {1, 2, 3, 5, 6, 7}) EXPECT_NE(played[i].clip, played[0].clip) << i;
  Option.reset();
  Game.reset();
}

}  // namespace
