// Hit sounds rendered through the real mixer into a WAV start on their notes' samples.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "chart_fixture.h"
#include "core/beat_time.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "play/mixer_audio.h"
#include "play/play_screen.h"
#include "play/render_audio.h"

namespace fs = std::filesystem;

namespace {

// Sample indices where a click starts: above the threshold after at least `gap` quiet samples.
std::vector<long> onsets(const platform::SoundData& d, float thr = 0.02f, int gap = 200) {
  std::vector<long> out;
  long quiet = gap;
  for (size_t i = 0; i < d.frames(); ++i) {
    const float v = std::abs(d.samples[2 * i]);
    if (v > thr) {
      if (quiet >= gap) out.push_back(static_cast<long>(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

TEST(HitSoundTiming, OnsetsLandOnNoteTimes) {
  const fs::path dir =
      fs::temp_directory_path() / ("orvalith_hit_timing_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Path.reset();
  Path.assets_dir = std::string(ORVALITH_SOURCE_DIR) + "/assets/";
  Option.reset();
  Skins.reset();
  // Notes at irregular quarter beats, a pair at the same time, a hold (sounds at its start).
  std::vector<playtest::NoteSpec> notes = {{3},  {5, 3},  {8, 4}, {8, 1, -1, 300}, {13, 2, 17},
                                           {19}, {22, 3}, {23},   {29, 4}};
  struct Case {
    double pitch, offset_ms;
    double latency = 0;  // seconds the device takes: sounds are asked for that much earlier
  };
  for (const Case& c :
       {Case{1.0, 0}, Case{1.25, 100}, Case{0.8, -60}, Case{1.0, 0, 0.12}, Case{1.25, 40, 0.07}}) {
    playtest::write_chart(dir, notes, "song.wav", c.offset_ms);
    {
      // A silent song, written by the mixer itself.
      platform::Mixer m(48000);
      platform::WavRenderer w(m, 48000);
      ASSERT_TRUE(w.open((dir / "song.wav").string()));
      for (int i = 0; i < 6; ++i) w.step();
      ASSERT_TRUE(w.close());
    }
    // Every kind sounds like a 2 ms click, so onsets are exact.
    auto click = std::make_shared<play::SoundClip>();
    click->data = platform::make_tone(3000, 0.002, 48000, 0.8, 0.0);
    for (int k = 1; k <= 4; ++k) Skins.sounds[k] = click;

    platform::Mixer mixer(48000);
    mixer.set_pitch(c.pitch);
    platform::WavRenderer wav(mixer, 800);  // one 60 fps frame per step
    const std::string out = (dir / "out.wav").string();
    ASSERT_TRUE(wav.open(out));
    play::PlayAudio audio;
    auto clock = std::make_shared<play::MixerClock>(mixer);
    clock->set_output_latency(c.latency);
    audio.clock = clock;
    audio.output_latency = c.latency;
    audio.play_sound = [&](const play::SoundClip& c, double v, double at) {
      play::play_clip_at(mixer, c, v, at);
    };
    play::PlayScreen screen(dir.string(), audio);
    ASSERT_TRUE(screen.open()) << screen.load_error();
    for (int f = 0; f < 60 * 5; ++f) {
      wav.step();
      screen.process(1.0 / 60);
    }
    ASSERT_TRUE(wav.close());
    auto rendered = platform::load_sound(out);
    ASSERT_TRUE(rendered);
    std::vector<long> got = onsets(*rendered);
    // Distinct note times, in output samples: the song runs `pitch` times as fast, and the
    // chart stands offset x pitch behind it.
    std::vector<long> want;
    for (const auto& n : notes) {
      const double song = n.beat * 0.125 + c.offset_ms / 1000 * c.pitch;
      long s = std::lround(song / c.pitch * 48000);
      if (want.empty() || want.back() != s) want.push_back(s);
    }
    ASSERT_EQ(got.size(), want.size()) << "pitch " << c.pitch << " latency " << c.latency;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_LE(std::abs(got[i] - want[i]), 4)
          << "pitch " << c.pitch << " latency " << c.latency << " note " << i;
    // The picture runs the latency behind what is mixed.
    EXPECT_NEAR(clock->position(), mixer.smooth_position() - c.latency * c.pitch, 1e-9);
  }
  fs::remove_all(dir);
}

TEST(HitSoundTiming, RenderedDemoChartHasEveryOnsetOnItsNoteSample) {
  Path.reset();
  Path.assets_dir = std::string(ORVALITH_SOURCE_DIR) + "/assets/";
  Option.reset();
  Skins.reset();
  // A 2 ms square pulse: loud from its first sample, so an onset is the very sample it starts.
  auto pulse = std::make_shared<platform::SoundData>();
  pulse->rate = 48000;
  pulse->samples.assign(2 * 96, 0.5f);
  auto click = std::make_shared<play::SoundClip>();
  click->data = pulse;
  for (int k = 1; k <= 4; ++k) Skins.sounds[k] = click;
  const std::string demo = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";
  std::vector<double> times;  // the notes' chart seconds
  {
    play::PlayAudio none;
    none.clock = std::make_shared<core::ScriptedClock>();
    play::PlayScreen screen(demo, none);
    ASSERT_TRUE(screen.open());
    for (const auto& n : screen.scene().notes_list) times.push_back(n->start_time_second);
    std::sort(times.begin(), times.end());
  }
  ASSERT_GT(times.size(), 20u);
  const fs::path out =
      fs::temp_directory_path() / ("orvalith_render_audio_" + std::to_string(::getpid()) + ".wav");
  struct Case {
    double from, rate;
    bool keep_pitch;
  };
  // The song's pitch kept by the stretch at the slow and fast rates: sounds still on their notes.
  for (const Case& c : {Case{0.0, 1, false}, Case{10.37, 1, false}, Case{10.37, 0.5, true},
                        Case{3.1, 0.75, true}, Case{10.37, 1.25, true}}) {
    const double from = c.from;
    play::AudioRenderOptions o;
    o.chart_dir = demo;
    o.out = out.string();
    o.from = from;
    o.rate = c.rate;
    o.keep_pitch = c.keep_pitch;
    o.song = false;
    int reports = 0;
    o.progress = [&](double, double) { ++reports; };
    play::AudioRenderResult r = play::render_chart_audio(o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(reports, 0);
    auto rendered = platform::load_sound(out.string());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(static_cast<std::int64_t>(rendered->frames()), r.frames);
    EXPECT_GE(rendered->length(), (r.to - r.from) / c.rate);
    std::vector<long> got = onsets(*rendered);
    std::vector<long> want;
    for (double t : times)
      if (t >= from && t < r.to) want.push_back(std::lround((t - from) / c.rate * 48000));
    ASSERT_FALSE(want.empty());
    // A note within a click and a gap after the one before sounds inside it: no onset of its own.
    auto near = [](const std::vector<long>& v, long s, long tol) {
      return std::any_of(v.begin(), v.end(), [&](long x) { return std::abs(x - s) <= tol; });
    };
    for (size_t i = 0; i < want.size(); ++i) {
      bool masked = i > 0 && want[i] - want[i - 1] < 400;
      if (!masked) {
        EXPECT_TRUE(near(got, want[i], 1))
            << "rate " << c.rate << " from " << from << " note at " << want[i];
      }
    }
    for (long g : got)
      EXPECT_TRUE(near(want, g, 1))
          << "rate " << c.rate << " from " << from << " stray onset " << g;
  }
  fs::remove(out);
}

}  // namespace
