/*
 * Runs whole play screens in a headless app and drives them with frames and taps, then checks the
 * scene, the global game time and the reported messages. PlayScreenTest uses a scripted clock
 * whose position a test sets by hand, so song time moves only as the test wants. MixerPlay builds
 * on it and swaps in the real mixer, advanced by a frame hook, to cover looping, unplayable and
 * truncated songs. Taps take window pixels, so the helpers convert from layout units first.
 */
#include "play/play_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/beat_time.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "platform/headless.h"
#include "play/draw_render.h"
#include "play/mixer_audio.h"
#include "play_env.h"

namespace fs = std::filesystem;

namespace {

class Blank : public platform::Screen {};

class PlayScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = playtest::fresh_play_env("orvalith_ps_");
    platform::AppConfig config;
    config.headless = true;
    config.width = 960;
    config.height = 540;
    std::string error;
    ASSERT_TRUE(app.open(config, &error)) << error;
    clock = std::make_shared<core::ScriptedClock>();
    // The exit screen factory is global, so it is cleared before and after each test; one left
    // behind would change what the exit button does in the next test.
    play::set_exit_screen(nullptr);
  }
  void TearDown() override {
    play::set_exit_screen(nullptr);
    Skins.reset();
    fs::remove_all(tmp);
  }
  // The app owns the screen. The returned pointer is only for looking at it and must not be used
  // once another screen has replaced it.
  play::PlayScreen* start(const std::string& dir) {
    play::PlayAudio audio;
    audio.clock = clock;
    auto s = std::make_unique<play::PlayScreen>(dir, audio);
    play::PlayScreen* raw = s.get();
    app.set_screen(std::move(s));
    return raw;
  }
  // Pixel position of a game-area point.
  std::pair<float, float> area_px(play::PlayScreen* s, double ax, double ay) {
    // Two steps: the transform takes the game-area point to view units, then pixel_scale takes
    // those to window pixels.
    return {float(s->transform().area_x(ax) * s->pixel_scale()),
            float(s->transform().area_y(ay) * s->pixel_scale())};
  }
  void tap_pause(play::PlayScreen* s) {
    auto [x, y] = area_px(s, s->hud().at("pause").centre_x(), s->hud().at("pause").centre_y());
    driver.tap(x, y);
  }
  // The menu's buttons are laid out in view units already, so only the pixel scale applies here,
  // unlike the HUD's buttons.
  void tap_button(play::PlayScreen* s, int i) {
    const play::Rect& b = s->pause_menu().buttons[i];
    driver.tap(float(b.cx() * s->pixel_scale()), float(b.cy() * s->pixel_scale()));
  }

  std::string demo = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";
  fs::path tmp;
  platform::App app;
  // Built from a reference to app, so it has to be declared after it.
  platform::HeadlessDriver driver{app};
  std::shared_ptr<core::ScriptedClock> clock;
};

TEST_F(PlayScreenTest, PauseContinueFreezesEverything) {
  play::PlayScreen* s = start(demo);
  ASSERT_FALSE(s->failed()) << s->load_error();
  clock->pos = 3;
  driver.frames(3);
  const double before = Game.current_time;
  tap_pause(s);
  ASSERT_TRUE(s->pause_menu().open);
  EXPECT_TRUE(clock->paused());
  clock->pos = 9;  // the song would be elsewhere; the screen stands still
  driver.frames(5);
  EXPECT_DOUBLE_EQ(Game.current_time, before);
  tap_button(s, 0);
  EXPECT_FALSE(s->pause_menu().open);
  EXPECT_FALSE(clock->paused());
  driver.frames(1);
  // After continuing, chart time follows the clock again and takes up its jump to 9. The offset is
  // in milliseconds and is subtracted from song time to give chart time.
  EXPECT_DOUBLE_EQ(Game.current_time, 9 - s->scene().offset / 1000);
}

TEST_F(PlayScreenTest, RestartReopensAndExitLeaves) {
  play::PlayScreen* s = start(demo);
  driver.frames(3);
  tap_pause(s);
  tap_button(s, 1);
  // The tap only asks for the new screen; the test runs a frame before looking at what the app
  // shows.
  driver.frames(1);
  auto* again = dynamic_cast<play::PlayScreen*>(app.screen());
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, s);
  EXPECT_FALSE(again->pause_menu().open);
  EXPECT_FALSE(clock->paused());
  EXPECT_GE(clock->starts, 2) << "the song starts again from the beginning";

  // Exit: to the library when one is set...
  play::set_exit_screen([] { return std::make_unique<Blank>(); });
  tap_pause(again);
  tap_button(again, 2);
  driver.frames(1);
  EXPECT_NE(dynamic_cast<Blank*>(app.screen()), nullptr);
  EXPECT_TRUE(clock->paused()) << "the song stops with the screen";
  // ...else the app closes.
  play::set_exit_screen(nullptr);
  play::PlayScreen* third = start(demo);
  driver.frames(3);
  tap_pause(third);
  tap_button(third, 2);
  EXPECT_TRUE(app.quitting());
}

TEST_F(PlayScreenTest, BrokenChartShowsItsFailure) {
  fs::create_directories(tmp / "bad");
  std::ofstream(tmp / "bad/data.json") << "{not json";
  play::PlayScreen* s = start((tmp / "bad").string());
  driver.frames(2);
  EXPECT_TRUE(s->failed());
  EXPECT_NE(s->load_error().find("data.json"), std::string::npos) << s->load_error();
  bool shown = false;
  for (const auto& t : s->draw_list().texts) shown |= t.text == s->load_error();
  EXPECT_TRUE(shown);
  ASSERT_FALSE(DebugLayer.all.empty());
  EXPECT_EQ(DebugLayer.all.front().type, "error");
}

TEST_F(PlayScreenTest, MissingSongAndPicturesAreReported) {
  fs::path dir = tmp / "c";
  fs::create_directories(dir);
  // Only the data files are copied. The song and the pictures they name stay behind, so the chart
  // loads but its media cannot be found.
  fs::copy(demo + "/data.json", dir / "data.json");
  fs::copy(demo + "/testchart.json", dir / "testchart.json");
  fs::copy(demo + "/.editor", dir / ".editor");
  play::PlayScreen* s = start(dir.string());
  driver.frames(2);
  ASSERT_FALSE(s->failed()) << s->load_error();
  int warns = 0;
  for (const auto& m : DebugLayer.all) warns += m.type == "warn";
  EXPECT_GE(warns, 1);  // the illustration (the scripted clock "loads" any song)
}

TEST_F(PlayScreenTest, AnotherSkinResizesLiveNotes) {
  play::PlayScreen* s = start(demo);
  driver.frames(2);
  ASSERT_FALSE(s->scene().notes_list.empty());
  // The index is the note type: entry 2 is the hold's size, 3.0, and the other types get 2.0. The
  // generation is raised by hand because the test changes the sizes directly, without a skin
  // reload; the notes already loaded must then take the new scale within one frame.
  Skins.base_size = {1, 2.0, 3.0, 2.0, 2.0};
  ++Skins.generation;
  driver.frames(1);
  for (const auto& n : s->scene().notes_list)
    EXPECT_DOUBLE_EQ(n->this_scale, n->is_hold() ? 3.0 : 2.0);
}

TEST_F(PlayScreenTest, SkipButtonSeeksFiveSecondsOn) {
  play::PlayScreen* s = start(demo);
  // Puts chart time at 30: the clock counts song seconds, so the offset is added back. The skip
  // then has to land on chart time 35.
  clock->pos = 30 + s->scene().offset / 1000;
  driver.frames(3);
  const play::Rect& b = s->hud().skip_button;
  auto [x, y] = area_px(s, b.cx(), b.cy());
  driver.tap(x, y);
  EXPECT_NEAR(clock->pos, 35 + s->scene().offset / 1000, 1e-9);
  EXPECT_FALSE(s->pause_menu().open);
}

// A mono 16-bit WAV of a quiet tone; `declared_seconds` above `seconds` makes a file cut short.
void write_wav(const fs::path& p, double seconds, double declared_seconds = 0) {
  const int rate = 22050;
  const auto frames = static_cast<std::uint32_t>(seconds * rate);
  // Taking the larger value means the header never promises less than is written. With 0.5 and 10
  // seconds, 11025 samples are written while the header declares 220500.
  const auto declared = static_cast<std::uint32_t>(std::max(seconds, declared_seconds) * rate);
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    // WAV numbers are little-endian, so the lowest byte goes first whatever the machine's own
    // order: 16 becomes the bytes 16, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
  };
  out += "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk and
  // 8 for the data header make 36, plus 2 bytes per declared sample.
  u32(36 + declared * 2);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  out += "data";
  u32(declared * 2);
  for (std::uint32_t i = 0; i < frames; ++i)
    u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(3000 * std::sin(i * 0.06))));
  std::ofstream(p, std::ios::binary) << out;
}

// Taps at beats 2, 2.2, 2.4 and 3 at 120 bpm: 1.0, 1.1, 1.2 and 1.5 s.
void write_short_chart(const fs::path& dir, const std::string& song) {
  fs::create_directories(dir);
  nlohmann::json info = core::data_template();
  info["song"] = song;
  std::ofstream(dir / "data.json") << info.dump();
  nlohmann::json notes = nlohmann::json::array();
  // Each time is a whole beat plus a fraction: {2, 1, 5} is beat 2.2, and at half a second per
  // beat that is 1.1 s. Start and end are equal, so the notes have no length.
  for (auto t : {std::array{2, 0, 1}, {2, 1, 5}, {2, 2, 5}, {3, 0, 1}})
    notes.push_back({{"start_time", t},
                     {"end_time", t},
                     {"type", 1},
                     {"above", true},
                     {"alpha", 1.0},
                     {"fake", false},
                     {"position_x", 0.0},
                     {"size", 1.0},
                     {"speed", 1.0},
                     {"visible_time", 999999.0},
                     {"offset_y", 0.0}});
  nlohmann::json line = {{"name", "L"},
                         {"group", "Default"},
                         {"texture", "line.png"},
                         {"parent", -1},
                         {"order", 0},
                         {"cover", false},
                         {"ui_link", ""},
                         {"layers", nlohmann::json::array()},
                         {"notes", notes}};
  // The nested braces matter to the JSON library: {line} makes an array holding one line, and
  // bpm_list is an array whose single entry pairs a beat with a tempo.
  nlohmann::json chart = {
      {"version", "0.9"}, {"bpm_list", {{{0, 0, 1}, 120.0}}}, {"lines_list", {line}}};
  std::ofstream(dir / "chart.json") << chart.dump();
}

// The play screen on the real mixer, stepped by frame time as headless runs step it. The mixer
// outlives every screen that holds its clock.
platform::Audio& frame_audio() {
  // Being static, it is shared by every MixerPlay test and lives until the program ends, after the
  // fixtures and their screens are gone.
  static platform::Audio a;
  return a;
}

struct MixerPlay : PlayScreenTest {
  void SetUp() override {
    // The base goes first because it opens the app that the frame hook below is added to.
    PlayScreenTest::SetUp();
    frame_audio().clock_by_frames(512);
    // Sound moves on by each frame's dt rather than by real time, so driver.advance(1.3) plays 1.3
    // s of song however fast the test runs.
    app.add_frame_hook([](double dt) { frame_audio().advance(dt); });
  }
  play::PlayScreen* start_mixer(const std::string& dir) {
    auto s = std::make_unique<play::PlayScreen>(dir, play::mixer_play_audio(frame_audio().mixer()));
    play::PlayScreen* raw = s.get();
    app.set_screen(std::move(s));
    return raw;
  }
  int warnings_with(const std::string& text) const {
    int n = 0;
    // Counts every message containing the text, repeats included, so a warning reported twice
    // shows up as 2.
    for (const auto& m : DebugLayer.all) n += m.text.find(text) != std::string::npos;
    return n;
  }
};

TEST_F(MixerPlay, TheChartLoopsWithItsSong) {
  write_short_chart(tmp / "c", "song.wav");
  write_wav(tmp / "c/song.wav", 2.0);
  play::PlayScreen* s = start_mixer((tmp / "c").string());
  driver.advance(1.3);
  EXPECT_NEAR(Game.current_time, 1.3, 0.05);
  // At 1.3 s the taps at 1.0, 1.1 and 1.2 s have been hit and the one at 1.5 s has not.
  EXPECT_EQ(s->scene().combo, 3);
  driver.advance(1.2);  // 2.5 s: half a second into the second time round
  EXPECT_NEAR(Game.current_time, 0.5, 0.05);
  // The jump back puts all four taps ahead of the clock again, so the combo falls to zero.
  // Progress is 0.5 s of a 2 s song, or 25 percent.
  EXPECT_EQ(s->scene().combo, 0);
  EXPECT_NEAR(s->scene().progress, 25, 3);
  driver.advance(1.0);
  EXPECT_NEAR(Game.current_time, 1.5, 0.05);
  // The clock now stands right about the last tap at 1.5 s, so the combo may be 3 or already 4.
  EXPECT_GE(s->scene().combo, 3);
}

TEST_F(MixerPlay, WithoutAPlayableSongTheChartRunsSilentlyToItsLastNoteAndLoops) {
  for (const char* song : {"missing.wav", "garbage.wav"}) {
    fs::path dir = tmp / song;
    write_short_chart(dir, song);
    std::ofstream(dir / "garbage.wav") << "no sound in here";
    // Clears the messages of the previous pass, so that the count of one below holds for each song
    // name by itself.
    DebugLayer.reset();
    play::PlayScreen* s = start_mixer(dir.string());
    driver.advance(1.3);
    EXPECT_NEAR(Game.current_time, 1.3, 0.05) << song;
    EXPECT_EQ(s->scene().combo, 3) << song;
    EXPECT_GT(s->scene().progress, 0) << song;
    EXPECT_EQ(warnings_with("无声"), 1) << song;
    // The last note is at 1.5 s: the silent clock ends a second after it and starts again.
    driver.advance(1.7);
    // 1.3 + 1.7 is 3.0 s in all; the silent clock wraps at 2.5 s, which leaves 0.5 s.
    EXPECT_NEAR(Game.current_time, 0.5, 0.05) << song;
    EXPECT_EQ(s->scene().combo, 0) << song;
    // Pausing holds the silent clock as it holds a song.
    s->pause_press();
    driver.advance(1.0);
    EXPECT_NEAR(Game.current_time, 0.5, 0.05) << song;
    s->continue_press();
  }
}

TEST_F(MixerPlay, ASongCutShortIsReportedOnce) {
  write_short_chart(tmp / "c", "song.wav");
  write_wav(tmp / "c/song.wav", 0.5, 10.0);  // the header promises 10 s
  start_mixer((tmp / "c").string());
  // Runs well past the half second of sound the file really holds.
  driver.advance(1.2);
  start_mixer((tmp / "c").string());  // opened again, as a restart does
  driver.advance(0.2);
  // One warning covers both openings: the messages are not reset in between, so a second report
  // would make this 2.
  EXPECT_EQ(warnings_with("不完整"), 1);
}

}  // namespace
