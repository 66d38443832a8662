/*
 * Plays the demo chart in a headless app and reads saved frames back pixel by pixel, to check that
 * a play view paints only inside its own picture. A test opens an app, hands it a screen, sets the
 * scripted clock to a chart time, steps some frames and takes a screenshot. The clock object is
 * shared with the view through PlayAudio, so moving it from the test moves the chart. The last
 * test needs no screen: it edits the scene directly and checks what the reload calls pick up.
 */
#include "play/play_view.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <filesystem>

#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/headless.h"
#include "platform/images.h"
#include "play/draw_render.h"
#include "play/play_screen.h"
#include "play_env.h"

namespace fs = std::filesystem;

namespace {

// A screen that shows one play view in a rectangle over a red backdrop.
class Host : public platform::Screen {
 public:
  explicit Host(play::PlayAudio audio) : view(std::move(audio)) {}
  void process(double dt) override { view.update(dt); }
  void gui() override { view.draw_texts(ImGui::GetBackgroundDrawList()); }
  void draw(SDL_Renderer* r) override {
    // Red marks the pixels that the view leaves alone, and the tests look for exactly this colour
    // outside its rectangle. The clear has to come before view.draw, or it would wipe the picture.
    SDL_SetRenderDrawColor(r, 255, 0, 0, 255);
    SDL_RenderClear(r);
    view.draw(r);
  }
  play::PlayView view;
};

class PlayViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = playtest::fresh_play_env("orvalith_pv_");
    clock = std::make_shared<core::ScriptedClock>();
  }
  void TearDown() override {
    // Skins is global, so what one test loaded is dropped here instead of reaching the next test.
    Skins.reset();
    fs::remove_all(tmp);
  }
  // A failure is recorded with its reason and also returned, so a caller can stop with ASSERT_TRUE
  // before it uses the app.
  bool open_app(int w, int h) {
    platform::AppConfig config;
    config.headless = true;
    config.width = w;
    config.height = h;
    std::string error;
    bool ok = app.open(config, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  play::PlayAudio audio() {
    play::PlayAudio a;
    a.clock = clock;
    return a;
  }
  // The frame as pixels.
  platform::SurfacePtr shot(const char* name) {
    // The frame goes through a file in the temporary folder. A failed screenshot does not stop the
    // test at this point, so callers check the returned surface before they read from it.
    const std::string file = (tmp / name).string();
    std::string error;
    EXPECT_TRUE(driver.screenshot(file, &error)) << error;
    return platform::load_surface(file);
  }
  static SDL_Color at(SDL_Surface* s, int x, int y) {
    SDL_Color c{};
    // Rows are pitch bytes apart, and that can be more than width times pixel size because of
    // padding.
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 p = 0;
    // Only the pixel's own bytes are copied into a zeroed value, which also avoids an unaligned
    // read. SDL_GetRGBA then splits it by the surface's format.
    std::memcpy(&p, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
    SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
  // Counts pixels of rows [y0, y1) and columns [x0, x1) that are not exactly `c`.
  static int differing(SDL_Surface* s, int x0, int y0, int x1, int y1, SDL_Color c) {
    int n = 0;
    // Steps by two in both directions, so an area that differs everywhere counts about a quarter
    // of its pixels. The thresholds of area / 8 therefore ask for about half of the samples to
    // differ. Alpha is not compared, and an empty range gives 0.
    for (int y = y0; y < y1; y += 2)
      for (int x = x0; x < x1; x += 2) {
        SDL_Color p = at(s, x, y);
        n += p.r != c.r || p.g != c.g || p.b != c.b;
      }
    return n;
  }

  std::string demo = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";
  fs::path tmp;
  platform::App app;
  // Stays below app: members are built in the order they are declared, and this one is built from
  // app.
  platform::HeadlessDriver driver{app};
  std::shared_ptr<core::ScriptedClock> clock;
};

// At 24 s the demo chart has long lines crossing the whole view and effects at its edges.
TEST_F(PlayViewTest, PlayScreenDrawsNothingOutsideItsPicture) {
  struct Case {
    const char* what;
    int w, h;
    double view_size;
  } cases[] = {{"4:3 window", 1024, 768, 1.78},
               {"portrait phone", 540, 1200, 1.78},
               {"square picture in 16:9", 1280, 720, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::App local;
    platform::AppConfig config;
    config.headless = true;
    config.width = c.w;
    config.height = c.h;
    ASSERT_TRUE(local.open(config));
    platform::HeadlessDriver d(local);
    Option.set_value("game", "view_size", c.view_size);
    auto owned = std::make_unique<play::PlayScreen>(demo, audio());
    // set_screen takes ownership, so this plain pointer is only good while the app keeps the
    // screen.
    play::PlayScreen* s = owned.get();
    local.set_screen(std::move(owned));
    clock->pos = 24 + 0.001;
    d.frames(4);
    // Checked before any pixels, so that a failed screen is reported as such and not as a wrong
    // colour.
    ASSERT_FALSE(s->failed());
    const play::Rect pic = s->view().picture_pixels();
    const std::string file = (tmp / "shot.png").string();
    ASSERT_TRUE(d.screenshot(file));
    platform::SurfacePtr img = platform::load_surface(file);
    ASSERT_TRUE(img);
    const SDL_Color black{0, 0, 0, 255};
    const int px0 = int(pic.x), py0 = int(pic.y);
    // The near edges round down and the far edges round to the nearest pixel. For 1024x768 at 1.78
    // the picture is about 575.3 high and runs from 96.4 to 671.6, giving rows 96 to 672, so the
    // partly covered edge rows count as picture and not as bar.
    const int px1 = int(pic.x + pic.w + 0.5), py1 = int(pic.y + pic.h + 0.5);
    // The bars stay black; the picture shows the chart.
    EXPECT_EQ(differing(img.get(), 0, 0, c.w, py0, black), 0);
    EXPECT_EQ(differing(img.get(), 0, py1, c.w, c.h, black), 0);
    EXPECT_EQ(differing(img.get(), 0, 0, px0, c.h, black), 0);
    EXPECT_EQ(differing(img.get(), px1, 0, c.w, c.h, black), 0);
    EXPECT_GT(differing(img.get(), px0, py0, px1, py1, black), (px1 - px0) * (py1 - py0) / 8);
    // Letterboxed on the right axis, centred.
    if (double(c.w) / c.h < c.view_size) {
      // The window is narrower than the wanted ratio, for example 1024 / 768 = 1.33 against 1.78,
      // so the width is filled and the bars lie above and below.
      EXPECT_NEAR(pic.w, c.w, 1);
      EXPECT_NEAR(pic.y, (c.h - pic.h) / 2, 1);
    } else {
      // 1280 / 720 = 1.78 is wider than 1.0, so the height is filled and a 720 wide picture leaves
      // (1280 - 720) / 2 = 280 on each side.
      EXPECT_NEAR(pic.h, c.h, 1);
      EXPECT_NEAR(pic.x, (c.w - pic.w) / 2, 1);
    }
  }
}

TEST_F(PlayViewTest, EmbeddedViewKeepsToItsRectangle) {
  ASSERT_TRUE(open_app(960, 540));
  auto owned = std::make_unique<Host>(audio());
  Host* h = owned.get();
  app.set_screen(std::move(owned));
  ASSERT_TRUE(h->view.open(demo));
  // Opening a chart makes the view's scene the global one. The addresses are compared, so an equal
  // copy would not pass.
  EXPECT_EQ(Game.PS, &h->view.scene());
  // The 16:9 picture fills a 16:9 rectangle placed off the window's corner.
  h->view.place({200, 100, 640, 360});
  clock->pos = 24.001;
  driver.frames(4);
  const SDL_Color red{255, 0, 0, 255};
  {
    auto img = shot("a.png");
    ASSERT_TRUE(img);
    // The four strips around the rectangle: above row 100, below row 100 + 360 = 460, left of
    // column 200 and right of column 200 + 640 = 840.
    EXPECT_EQ(differing(img.get(), 0, 0, 960, 100, red), 0);
    EXPECT_EQ(differing(img.get(), 0, 460, 960, 540, red), 0);
    EXPECT_EQ(differing(img.get(), 0, 100, 200, 460, red), 0);
    EXPECT_EQ(differing(img.get(), 840, 100, 960, 460, red), 0);
    EXPECT_GT(differing(img.get(), 200, 100, 840, 460, red), 640 * 360 / 8);
    const play::Rect pic = h->view.picture_pixels();
    EXPECT_NEAR(pic.x, 200, 0.5);
    EXPECT_NEAR(pic.w, 640, 0.5);
  }

  // Zoomed out, lines beyond the picture's edge come into view but stay inside it.
  h->view.camera_zoom = 0.5;
  h->view.line_numbers = true;
  driver.frames(1);
  {
    auto img = shot("b.png");
    ASSERT_TRUE(img);
    EXPECT_EQ(differing(img.get(), 0, 0, 960, 100, red), 0);
    EXPECT_EQ(differing(img.get(), 0, 100, 200, 460, red), 0);
    EXPECT_EQ(differing(img.get(), 840, 100, 960, 460, red), 0);
    int numbers = 0;
    // Each text is compared with the id of each line, so the total reaches the number of lines
    // when every id is drawn once. Other texts that happen to equal an id only raise it, hence the
    // >= below.
    for (const auto& t : h->view.draw_list().texts)
      for (const auto& l : h->view.scene().lines_list) numbers += t.text == std::to_string(l->id);
    EXPECT_GE(numbers, int(h->view.scene().lines_list.size()));
  }

  // A transparent view draws nothing at all.
  h->view.opacity = 0;
  driver.frames(1);
  {
    auto img = shot("c.png");
    ASSERT_TRUE(img);
    EXPECT_EQ(differing(img.get(), 0, 0, 960, 540, red), 0);
  }
}

TEST_F(PlayViewTest, ReloadsPicturesAndTitleAfterAnEdit) {
  ASSERT_TRUE(open_app(640, 360));
  play::PlayView view(audio());
  ASSERT_TRUE(view.open(demo));
  view.scene().info["name"] = "改过的名字";
  view.scene().info["level"] = "EZ 1";
  view.reload_title();
  EXPECT_EQ(view.hud().at("name").text, "改过的名字");
  EXPECT_EQ(view.hud().at("level").text, "EZ 1");
  // A line given a picture that is not there is reported once, and drawn without one.
  DebugLayer.reset();
  view.scene().lines_list[0]->line_texture = "missing.png";
  // The second call meets the same missing name again. The count of 1 covers both calls, so it
  // shows that the repeat adds no message.
  view.reload_line_pictures();
  view.reload_line_pictures();
  int warns = 0;
  for (const auto& m : DebugLayer.all) warns += m.text.find("missing.png") != std::string::npos;
  EXPECT_EQ(warns, 1);
  // Nothing is asserted after this; the step has to run through with the picture missing.
  view.update(1.0 / 60);
}

}  // namespace
