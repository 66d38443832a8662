#include "play/play_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/beat_time.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/headless.h"
#include "play/draw_render.h"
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
    play::set_exit_screen(nullptr);
  }
  void TearDown() override {
    play::set_exit_screen(nullptr);
    Skins.reset();
    fs::remove_all(tmp);
  }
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
    return {float(s->transform().area_x(ax) * s->pixel_scale()),
            float(s->transform().area_y(ay) * s->pixel_scale())};
  }
  void tap_pause(play::PlayScreen* s) {
    auto [x, y] = area_px(s, s->hud().at("pause").centre_x(), s->hud().at("pause").centre_y());
    driver.tap(x, y);
  }
  void tap_button(play::PlayScreen* s, int i) {
    const play::Rect& b = s->pause_menu().buttons[i];
    driver.tap(float(b.cx() * s->pixel_scale()), float(b.cy() * s->pixel_scale()));
  }

  std::string demo = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";
  fs::path tmp;
  platform::App app;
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
  EXPECT_DOUBLE_EQ(Game.current_time, 9 - s->scene().offset / 1000);
}

TEST_F(PlayScreenTest, RestartReopensAndExitLeaves) {
  play::PlayScreen* s = start(demo);
  driver.frames(3);
  tap_pause(s);
  tap_button(s, 1);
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
  Skins.base_size = {1, 2.0, 3.0, 2.0, 2.0};
  ++Skins.generation;
  driver.frames(1);
  for (const auto& n : s->scene().notes_list)
    EXPECT_DOUBLE_EQ(n->this_scale, n->is_hold() ? 3.0 : 2.0);
}

TEST_F(PlayScreenTest, SkipButtonSeeksFiveSecondsOn) {
  play::PlayScreen* s = start(demo);
  clock->pos = 30 + s->scene().offset / 1000;
  driver.frames(3);
  const play::Rect& b = s->hud().skip_button;
  auto [x, y] = area_px(s, b.cx(), b.cy());
  driver.tap(x, y);
  EXPECT_NEAR(clock->pos, 35 + s->scene().offset / 1000, 1e-9);
  EXPECT_FALSE(s->pause_menu().open);
}

}  // namespace
