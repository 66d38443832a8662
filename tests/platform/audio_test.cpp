#include "platform/audio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <rubberband/RubberBandStretcher.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using platform::Mixer;
using platform::SoundData;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() /
           ("orvalith_audio_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Writes a mono tone with libsndfile in the given container; false if this build can't.
bool write_tone(const std::string& path, int format, int rate, double freq, double seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  std::vector<float> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(2 * M_PI * freq * i / rate);
  sf_writef_float(f, s.data(), s.size());
  sf_close(f);
  return true;
}

// Frequency from upward zero crossings of the left channel.
double frequency(const std::vector<float>& stereo, int rate, size_t skip = 2000) {
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = skip + 1; i < stereo.size() / 2; ++i) {
    if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) {
      if (!crossings) first = i;
      last = i;
      ++crossings;
    }
  }
  return crossings > 1 ? (crossings - 1) * double(rate) / (last - first) : 0;
}

std::vector<float> run(Mixer& m, int frames, int period = 512) {
  std::vector<float> out(frames * 2);
  for (int done = 0; done < frames; done += period)
    m.mix(out.data() + done * 2, std::min(period, frames - done));
  return out;
}

float peak(const std::vector<float>& v) {
  float p = 0;
  for (float x : v) p = std::max(p, std::abs(x));
  return p;
}

}  // namespace

TEST(GetStream, LoadsOnlyExistingFilesWithExactExtensions) {
  TempDir dir;
  ASSERT_TRUE(write_tone(dir / "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 440, 0.5));
  fs::copy_file(dir / "a.wav", dir / "a.WAV");
  fs::copy_file(dir / "a.wav", dir / "a.flac");
  fs::copy_file(dir / "a.wav", dir / "noext");
  fs::create_directories(dir / "folder.wav");
  std::ofstream(dir / "broken.wav") << "not a sound at all";

  std::string err;
  auto ok = platform::get_stream(dir / "a.wav", &err);
  ASSERT_TRUE(ok) << err;
  EXPECT_EQ(ok->rate, 44100);
  EXPECT_EQ(ok->frames(), 22050u);
  for (const char* none : {"missing.wav", "a.WAV", "a.flac", "noext", "folder.wav"})
    EXPECT_EQ(platform::get_stream(dir / none), nullptr) << none;
  err.clear();
  EXPECT_EQ(platform::get_stream(dir / "broken.wav", &err), nullptr);
  EXPECT_NE(err.find("broken.wav"), std::string::npos);
}

TEST(GetStream, ADamagedMp3FailsWithoutADecoderFlood) {
  TempDir dir;
  std::string junk;
  for (int i = 0; i < 3000; ++i)
    junk += std::string("\xff\xfb\x90\x64", 4) + std::string(200, char(i));
  std::ofstream(dir / "bad.mp3", std::ios::binary) << junk;
  const std::string log = dir / "stderr.txt";
  std::fflush(stderr);
  int saved = ::dup(2);
  int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(file, 2);
  std::string err;
  auto s = platform::get_stream(dir / "bad.mp3", &err);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
  if (!s) EXPECT_NE(err.find("bad.mp3"), std::string::npos) << err;
}

TEST(GetStream, DecodesOggAndMp3ToTheirTrueLength) {
  TempDir dir;
  struct Case {
    const char* name;
    int format;
  } cases[] = {
      {"t.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {"t.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  for (const auto& c : cases) {
    if (!write_tone(dir / c.name, c.format, 48000, 1000, 1.0)) {
      ADD_FAILURE() << "this libsndfile cannot write " << c.name;
      continue;
    }
    std::string err;
    auto s = platform::get_stream(dir / c.name, &err);
    ASSERT_TRUE(s) << c.name << ": " << err;
    EXPECT_NEAR(s->length(), 1.0, 0.06) << c.name;  // encoders pad a little
    EXPECT_NEAR(frequency(s->samples, s->rate), 1000, 5) << c.name;
  }
}

TEST(Mixer, PlaysSeeksPausesAndTellsTheEnd) {
  Mixer m(48000);
  auto song = platform::make_tone(1000, 1.0, 48000, 0.5, 0);
  m.set_song(song);
  int ended = 0;
  m.set_on_finished([&] { ++ended; });
  auto silent = run(m, 512);
  EXPECT_EQ(peak(silent), 0.f);  // loaded, not started
  m.play();
  auto out = run(m, 4800);
  EXPECT_NEAR(m.position(), 4608 / 48000.0, 1e-9);  // start of the last buffer (4608..4800)
  // Same rate, pitch 1: the song comes out sample for sample.
  for (int i : {0, 100, 4799}) EXPECT_FLOAT_EQ(out[2 * i], song->samples[2 * i]);

  m.seek(0.5);
  EXPECT_DOUBLE_EQ(m.position(), 0.5);
  out = run(m, 48);
  EXPECT_FLOAT_EQ(out[0], song->samples[2 * 24000]);

  m.set_paused(true);
  double held = m.position();
  out = run(m, 4800);
  EXPECT_EQ(peak(out), 0.f);
  EXPECT_NEAR(m.position(), held + 48 / 48000.0, 1e-9);
  m.set_paused(false);

  run(m, 48000);  // past the end
  EXPECT_FALSE(m.playing());
  EXPECT_EQ(ended, 0);  // delivered on poll, on the caller's thread
  m.poll();
  EXPECT_EQ(ended, 1);
  m.poll();
  EXPECT_EQ(ended, 1);
  m.seek(0.9);  // back into a finished song plays again
  EXPECT_TRUE(m.playing());
}

TEST(Mixer, LoopsWithoutAGap) {
  Mixer m(48000);
  auto song = platform::make_tone(500, 0.1, 48000, 0.5, 0);  // 4800 frames
  m.set_song(song);
  m.set_loop(true);
  m.play();
  auto out = run(m, 12000, 1000);
  EXPECT_TRUE(m.playing());
  EXPECT_FLOAT_EQ(out[2 * 4800], song->samples[0]);
  EXPECT_FLOAT_EQ(out[2 * 9700], song->samples[2 * 100]);
  EXPECT_NEAR(m.position(), (11000 % 4800) / 48000.0, 1e-9);
  int ended = 0;
  m.set_on_finished([&] { ++ended; });
  m.poll();
  EXPECT_EQ(ended, 2);
}

TEST(Mixer, PitchChangesSpeedAndPitchTogether) {
  struct Case {
    int song_rate;
    double pitch;
  } cases[] = {{48000, 1.25}, {44100, 1.0}, {44100, 0.8}, {22050, 2.0}};
  for (const auto& c : cases) {
    Mixer m(48000);
    m.set_song(platform::make_tone(1000, 3.0, c.song_rate, 0.5, 0));
    m.set_pitch(c.pitch);
    m.play();
    auto out = run(m, 48000 + 512);  // the last buffer starts at output frame 48128
    EXPECT_NEAR(m.position(), 48128 / 48000.0 * c.pitch, 0.002) << c.song_rate << " " << c.pitch;
    EXPECT_NEAR(frequency(out, 48000), 1000 * c.pitch, 3) << c.song_rate << " " << c.pitch;
    EXPECT_LT(peak(out), 0.52f);
  }
  // Through the resampler the song still ends when its content runs out: 2 s at 1.25 -> 1.6 s.
  Mixer e(48000);
  e.set_song(platform::make_tone(1000, 2.0, 44100, 0.5, 0));
  e.set_pitch(1.25);
  e.play();
  int periods = 0;
  std::vector<float> buf(1024);
  while (e.playing() && periods < 1000) {
    e.mix(buf.data(), 512);
    ++periods;
  }
  EXPECT_NEAR(periods * 512 / 48000.0, 1.6, 0.02);
  EXPECT_NEAR(e.position(), 2.0, 0.02);

  Mixer m;
  m.set_pitch(100);
  EXPECT_EQ(m.pitch(), 4);
  m.set_pitch(std::nan(""));
  EXPECT_EQ(m.pitch(), 4);
}

TEST(Mixer, ChangingPitchWhilePlayingKeepsPositionAndSound) {
  Mixer m(48000);
  m.set_song(platform::make_tone(1000, 10, 44100, 0.5, 0));
  m.play();
  std::vector<float> all;
  double expect = 0;
  for (double pitch : {1.0, 1.25, 0.8, 1.0}) {
    m.set_pitch(pitch);
    auto out = run(m, 24064, 512);  // 47 periods
    expect += 24064 / 48000.0 * pitch;
    EXPECT_NEAR(frequency(out, 48000, 600), 1000 * pitch, 4) << pitch;
    all.insert(all.end(), out.begin(), out.end());
  }
  EXPECT_NEAR(m.position() + 512 / 48000.0 * 1.0, expect, 0.003);
  // No dropout where the resampler was changed: every 2 ms window still carries the tone.
  for (size_t w = 96; w + 96 <= all.size() / 2; w += 96) {
    float p = 0;
    for (size_t i = w; i < w + 96; ++i) p = std::max(p, std::abs(all[2 * i]));
    ASSERT_GT(p, 0.3f) << "window at frame " << w;
  }
}

TEST(Mixer, SmoothPositionIsCappedAndNeverRunsBackwards) {
  Mixer m(48000);
  double now = 100;
  m.set_clock([&] { return now; });
  m.set_song(platform::make_tone(200, 10, 48000));
  m.set_pitch(1.25);
  m.play(1.0);
  EXPECT_DOUBLE_EQ(m.smooth_position(), 1.0);
  std::vector<float> buf(1024);
  const double period = 512 / 48000.0;
  // Callbacks early (fast device clock) and late (slow) against the reader's wall time.
  double last = 0;
  for (int i = 0; i < 50; ++i) {
    m.mix(buf.data(), 512);
    const double mixed_at = now;
    double base = m.position();
    double jitter = (i % 3 == 0) ? 0.3 : (i % 3 == 1 ? 1.7 : 1.0);
    for (double t = 0; t <= period * jitter; t += period / 7) {
      now += period / 7;
      double p = m.smooth_position();
      EXPECT_GE(p, last - 1e-12) << i;
      EXPECT_LE(p, base + period * 1.25 + 1e-9) << i;  // never past what was mixed
      EXPECT_NEAR(m.time_since_last_mix(), std::min(now - mixed_at, period), 1e-12);
      last = p;
    }
  }
  m.seek(0.5);  // a seek may go back
  EXPECT_DOUBLE_EQ(m.smooth_position(), 0.5);
  m.set_paused(true);
  m.mix(buf.data(), 512);
  now += 1;
  EXPECT_DOUBLE_EQ(m.smooth_position(), 0.5);
}

TEST(Mixer, OneShotsOverlapThroughTheLimiter) {
  Mixer m(48000);
  auto hit = platform::make_tone(880, 0.2, 48000, 0.9);
  for (int i = 0; i < 32; ++i) m.play_sound(hit, 1.0f, i * 0.001);
  EXPECT_EQ(m.active_sounds(), 32);
  auto out = run(m, 48000 / 4);
  EXPECT_LE(peak(out), 0.98f + 1e-6);
  EXPECT_GT(peak(out), 0.9f);
  EXPECT_LT(m.last_limiter_gain(), 1.0f);
  EXPECT_EQ(m.active_sounds(), 0);  // finished voices are dropped

  // A lone quiet hit passes untouched, starting exactly at its delay, scaled by its volume.
  Mixer q(48000);
  auto soft = platform::make_tone(440, 0.05, 48000, 0.4, 0);
  q.play_sound(soft, 0.5f, 1000 / 48000.0);
  auto o = run(q, 4000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(o[2 * i], 0.f) << i;
  for (int i : {1001, 1500, 2000}) EXPECT_FLOAT_EQ(o[2 * i], 0.5f * soft->samples[2 * (i - 1000)]);

  // A sound at another rate is converted once; its length in time is kept.
  Mixer r(48000);
  auto low = platform::make_tone(440, 0.5, 22050, 0.4);
  r.play_sound(low);
  auto ro = run(r, 48000);
  size_t last_nonzero = 0;
  for (size_t i = 0; i < ro.size() / 2; ++i)
    if (std::abs(ro[2 * i]) > 1e-4) last_nonzero = i;
  EXPECT_NEAR(last_nonzero / 48000.0, 0.5, 0.01);
  EXPECT_EQ(r.play_sound(nullptr), 0u);
}

TEST(Mixer, VoiceCountIsBounded) {
  Mixer m(48000);
  auto hit = platform::make_tone(880, 1.0, 48000, 0.1);
  for (int i = 0; i < Mixer::kMaxVoices + 20; ++i) m.play_sound(hit);
  EXPECT_EQ(m.active_sounds(), Mixer::kMaxVoices);
  m.stop_sounds();
  EXPECT_EQ(m.active_sounds(), 0);
}

TEST(WavRenderer, HitsStartOnTheStepAfterTheFrameThatPlaysThem) {
  TempDir dir;
  Mixer m(48000);
  m.set_song(platform::make_tone(100, 5, 48000, 0.0f));  // a silent song as the clock
  m.play();
  platform::WavRenderer wav(m, 512);
  ASSERT_TRUE(wav.open(dir / "out.wav"));
  auto hit = platform::make_tone(2000, 0.02, 48000, 0.5, 0);
  std::vector<double> note_times{0.1, 0.25, 0.2501, 1.0};
  std::vector<int64_t> expected;
  size_t next = 0;
  for (int step = 0; step < 150; ++step) {
    wav.step();
    // The frame between steps: it sees the whole buffer as played out.
    double t = m.position() + m.time_since_last_mix() * m.pitch();
    EXPECT_NEAR(m.time_since_last_mix(), 512 / 48000.0, 1e-12);
    while (next < note_times.size() && note_times[next] <= t) {
      m.play_sound(hit);
      expected.push_back(wav.frames_written());
      EXPECT_LE(wav.frames_written() - note_times[next] * 48000, 512.0);
      EXPECT_GE(wav.frames_written() - note_times[next] * 48000, 0.0);
      ++next;
    }
  }
  ASSERT_TRUE(wav.close());
  EXPECT_FALSE(fs::exists(dir / "out.wav.tmp"));

  auto back = platform::load_sound(dir / "out.wav");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frames(), 150u * 512);
  // Onsets where the hits were put (the two close notes share one onset).
  std::vector<int64_t> onsets;
  for (size_t i = 1; i < back->frames(); ++i)
    if (std::abs(back->samples[2 * i]) > 0.01 && (onsets.empty() || i - onsets.back() > 2000) &&
        std::abs(back->samples[2 * (i - 1)]) <= 0.01)
      onsets.push_back(static_cast<int64_t>(i));
  ASSERT_EQ(onsets.size(), 3u);
  EXPECT_NEAR(onsets[0], expected[0], 2);
  EXPECT_NEAR(onsets[1], expected[1], 2);
  EXPECT_NEAR(onsets[2], expected[3], 2);

  platform::WavRenderer bad(m, 512);
  std::string err;
  EXPECT_FALSE(bad.open(dir / "no/such/dir.wav", &err));
  EXPECT_FALSE(err.empty());
}

TEST(AudioOutput, ClocksTheMixerWithADeviceOrSilently) {
  for (const char* driver : {"dummy", "no-such-driver"}) {
    std::string old = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
    setenv("SDL_AUDIODRIVER", driver, 1);
    Mixer m(48000);
    m.set_song(platform::make_tone(300, 30, 48000, 0.1));
    m.play();
    platform::AudioOutput out;
    auto st = out.start(m, 512);
    EXPECT_TRUE(st.running) << driver;
    if (std::string(driver) == "dummy") {
      EXPECT_TRUE(st.device);
      EXPECT_TRUE(st.message.empty());
    } else {
      EXPECT_FALSE(st.device);
      EXPECT_FALSE(st.message.empty());
    }
    // The song advances either way (poll, no timing asserted).
    for (int i = 0; i < 400 && m.position() <= 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(m.position(), 0) << driver;
    out.stop();
    setenv("SDL_AUDIODRIVER", old.c_str(), 1);
  }
}

TEST(Mixer, HitsAskedAheadStartExactlyOnTheirSongTime) {
  Mixer m(48000);
  m.set_song(platform::make_tone(100, 5, 44100, 0.0f));
  m.set_pitch(1.25);
  m.play();
  auto hit = platform::make_tone(3000, 0.01, 48000, 0.5, 0);
  std::vector<float> out;
  std::vector<float> buf(1024);
  std::vector<double> notes{0.3, 0.7, 1.1};
  size_t next = 0;
  for (int step = 0; step < 100; ++step) {
    // A frame looking a buffer ahead asks for the hits it will reach.
    double horizon = m.position() + 2 * 512 / 48000.0 * m.pitch();
    while (next < notes.size() && notes[next] <= horizon) m.play_sound_at(hit, 1, notes[next++]);
    m.mix(buf.data(), 512);
    out.insert(out.end(), buf.begin(), buf.end());
  }
  std::vector<size_t> onsets;
  for (size_t i = 1; i < out.size() / 2; ++i)
    if (std::abs(out[2 * i]) > 1e-3 && std::abs(out[2 * (i - 1)]) <= 1e-3 &&
        (onsets.empty() || i - onsets.back() > 4800))
      onsets.push_back(i);
  ASSERT_EQ(onsets.size(), 3u);
  for (size_t k = 0; k < 3; ++k)  // song time t plays at output frame t / pitch x rate
    EXPECT_NEAR(double(onsets[k]), notes[k] / 1.25 * 48000, 3) << k;
  // Without a playing song it simply starts with the next mix.
  Mixer idle(48000);
  idle.play_sound_at(hit, 1, 10.0);
  idle.mix(buf.data(), 512);
  EXPECT_NE(buf[2], 0.f);
}

TEST(Audio, FrameClockMovesTheSongWithFrameTime) {
  platform::Audio a;
  a.clock_by_frames(512);
  Mixer& m = a.mixer();
  m.set_song(platform::make_tone(440, 10, 44100, 0.2));
  m.set_pitch(1.25);
  m.play();
  for (int i = 0; i < 60; ++i) a.advance(1.0 / 60);
  // What the play clock reads after one second of frames: one second of song at rate 1.25.
  EXPECT_NEAR(m.position() + m.time_since_last_mix() * m.pitch(), 1.25, 1e-4);
  EXPECT_TRUE(a.frame_clocked());
  EXPECT_FALSE(a.start().device);  // no device opens under the frame clock
  EXPECT_FALSE(a.status().running);
}

TEST(Mixer, SmoothPositionFollowsALoopBackToTheStart) {
  // The song preview loops: after the wrap the position must start over, not hold at the end.
  Mixer m(48000);
  double now = 0;
  m.set_clock([&] { return now; });
  m.set_song(platform::make_tone(300, 0.1, 48000));
  m.set_loop(true);
  m.play();
  std::vector<float> buf(1024);
  double before_wrap = 0;
  for (int i = 0; i < 12; ++i) {  // 12 x 512 frames: past the 4800-frame end once
    m.mix(buf.data(), 512);
    now += 512 / 48000.0;
    if (i == 8) before_wrap = m.smooth_position();
  }
  EXPECT_GT(before_wrap, 0.09);
  EXPECT_NEAR(m.smooth_position(), (12 * 512 - 4800) / 48000.0, 1e-9);
}

TEST(GetStream, FilesCutShortSayHowMuchWasThere) {
  TempDir dir;
  struct Case {
    const char* name;
    int format;
    bool promises;  // the header tells the length
  } cases[] = {{"t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
               {"t.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
               {"t.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, true}};
  for (const auto& c : cases) {
    const std::string whole = dir / c.name, cut = dir / (std::string("cut_") + c.name);
    if (!write_tone(whole, c.format, 44100, 440, 10)) continue;  // no encoder in this build
    auto full = platform::get_stream(whole);
    ASSERT_TRUE(full) << c.name;
    EXPECT_FALSE(full->cut_short) << c.name;
    // A quarter of the file, as an interrupted copy leaves it.
    std::ifstream in(whole, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 4);
    auto part = platform::get_stream(cut);
    ASSERT_TRUE(part) << c.name;
    EXPECT_TRUE(part->cut_short) << c.name;
    EXPECT_LT(part->length(), 5) << c.name;
    if (c.promises) EXPECT_NEAR(part->promised_length, 10, 0.1) << c.name;
  }
}

// Sample indices where a click starts in the left channel: above `thr` after `gap` quiet ones.
static std::vector<long> click_onsets(const std::vector<float>& stereo, float thr, int gap) {
  std::vector<long> out;
  long quiet = gap;
  for (size_t i = 0; i < stereo.size() / 2; ++i) {
    if (std::abs(stereo[2 * i]) > thr) {
      if (quiet >= gap) out.push_back(static_cast<long>(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

TEST(Mixer, KeepingPitchStretchesTheSongInTimeOnly) {
  struct Case {
    int song_rate;
    double pitch;
  } cases[] = {{44100, 0.75}, {48000, 0.5}, {44100, 1.25}};
  for (const auto& c : cases) {
    for (bool keep : {true, false}) {
      Mixer m(48000);
      m.set_song(platform::make_tone(440, 6.0, c.song_rate, 0.5, 0));
      m.set_pitch(c.pitch);
      m.set_keep_pitch(keep);
      m.play();
      auto out = run(m, 96000 + 512);
      EXPECT_NEAR(m.position(), 96256 / 48000.0 * c.pitch, 0.002) << c.pitch << " " << keep;
      const double want = keep ? 440 : 440 * c.pitch;
      EXPECT_NEAR(frequency(out, 48000, 8000), want, want * 0.01) << c.pitch << " keep " << keep;
      EXPECT_GT(peak(out), 0.3f);
    }
  }
}

TEST(Mixer, AStretchedSongStaysOnItsTimesThroughSeeksAndToItsEnd) {
  // A click every 0.5 s of song: 2 ms of full-scale noise-like square wave.
  auto song = std::make_shared<SoundData>();
  song->rate = 44100;
  song->samples.assign(44100 * 6 * 2, 0.f);
  for (int k = 0; k < 12; ++k)
    for (int i = 0; i < 88; ++i) {
      const size_t at = static_cast<size_t>(k * 22050 + 2205 + i);
      song->samples[2 * at] = song->samples[2 * at + 1] = (i / 4) % 2 ? 0.8f : -0.8f;
    }
  const double pitch = 0.75;
  Mixer m(48000);
  m.set_song(song);
  m.set_pitch(pitch);
  m.set_keep_pitch(true);
  m.play();
  auto out = run(m, 48000 * 2);  // song 0 .. 1.5 s: clicks at 0.05, 0.55, 1.05
  std::vector<long> got = click_onsets(out, 0.2f, 2000);
  ASSERT_EQ(got.size(), 3u);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(got[k], (0.05 + 0.5 * k) / pitch * 48000, 512) << "click " << k;
  // After a seek the next click comes as far after it as the song says.
  m.seek(3.3);
  out = run(m, 48000);
  got = click_onsets(out, 0.2f, 2000);
  ASSERT_FALSE(got.empty());
  EXPECT_NEAR(got[0], (3.55 - 3.3) / pitch * 48000, 512);
  // A hit asked for at song second 4.3, between two clicks, lands there.
  auto hit = std::make_shared<SoundData>();
  hit->rate = 48000;
  hit->samples.assign(2 * 48, 0.9f);
  m.play_sound_at(hit, 1.0f, 4.3);
  const double start = 3.3 + 1.0 * pitch;  // the song second the next buffer starts at
  out = run(m, 48000);
  got = click_onsets(out, 0.2f, 2000);
  const double due = (4.3 - start) / pitch * 48000;
  EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](long g) { return std::abs(g - due) <= 2; }))
      << "no onset near " << due;
  // And the song ends when its content does: 6 s at 0.75 -> 8 s of output in all.
  int periods = 0;
  std::vector<float> buf(1024);
  while (m.playing() && periods < 2000) {
    m.mix(buf.data(), 512);
    ++periods;
  }
  EXPECT_FALSE(m.playing());
  EXPECT_NEAR((6.0 - (3.3 + 2 * pitch)) / pitch, periods * 512 / 48000.0, 0.2);
}

TEST(Mixer, WithoutAStretcherKeepingPitchFallsBackToResamplingAndSaysSoOnce) {
  struct NoStretcher {
    NoStretcher() {
      platform::set_stretcher_maker(
          [](int, double, double) -> std::unique_ptr<RubberBand::RubberBandStretcher> {
            return nullptr;
          });
    }
    ~NoStretcher() { platform::set_stretcher_maker(nullptr); }
  };
  auto song = platform::make_tone(440, 4.0, 44100, 0.5, 0);
  Mixer plain(48000), failed(48000);
  for (Mixer* m : {&plain, &failed}) {
    m->set_song(song);
    m->set_pitch(0.75);
    m->play();
  }
  failed.set_keep_pitch(true);
  {
    NoStretcher seam;
    EXPECT_FALSE(failed.take_stretch_failure());  // nothing tried yet
    // The song goes on, exactly as resampled, at the same place: nothing is lost or doubled.
    EXPECT_EQ(run(failed, 24000), run(plain, 24000));
    EXPECT_DOUBLE_EQ(failed.position(), plain.position());
    EXPECT_TRUE(failed.take_stretch_failure());
    EXPECT_FALSE(failed.take_stretch_failure());
    run(failed, 4800);
    EXPECT_FALSE(failed.take_stretch_failure()) << "tried again every period";
    // Switching keep-pitch again tries again, and a new failure is told again.
    failed.set_keep_pitch(false);
    failed.set_keep_pitch(true);
    run(failed, 512);
    EXPECT_TRUE(failed.take_stretch_failure());
  }
  // With a stretcher to be had, the next switch keeps the pitch.
  failed.set_keep_pitch(false);
  failed.set_keep_pitch(true);
  const auto kept = run(failed, 24000);
  EXPECT_NEAR(frequency(kept, 48000, 8000), 440, 4.4);
  EXPECT_FALSE(failed.take_stretch_failure());
}
