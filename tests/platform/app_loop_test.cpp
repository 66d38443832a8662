/*
 * Runs a platform::App, mostly without a display, and checks what its frames produce: input
 * reaching screens and widgets, the order of screen calls, deferred work, saved pictures and font
 * glyphs. HeadlessDriver feeds input and steps frames, while ProbeScreen writes what it receives
 * into a Log that the tests read back. The screen holds that Log by reference and writes to it
 * even while being destroyed, so the Log has to be declared before the App. Click and pixel checks
 * depend on the fixed geometry ProbeScreen draws, so moving its button or square means changing
 * the tests' coordinates too.
 */
#include "platform/app_loop.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/headless.h"
#include "platform/images.h"

namespace fs = std::filesystem;
using platform::App;
using platform::HeadlessDriver;
using platform::PointerEvent;

namespace {

// The process id and the running test's name go into the path, so test processes running side by
// side get separate directories. Clearing it first keeps a stale picture from passing for a new
// one. Call it only inside a test, as current_test_info() is null elsewhere; the caller removes
// the directory.
fs::path temp_dir() {
  fs::path d =
      fs::temp_directory_path() / ("orvalith_platform_" + std::to_string(::getpid()) + "_" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Kept apart from the screen because the app owns and destroys its screens while the test still
// needs the record.
struct Log {
  std::vector<std::string> calls;
  std::vector<PointerEvent> pointers;
  std::vector<SDL_Scancode> keys;
  std::vector<SDL_Keycode> keycodes;
  int clicks = 0;
  bool escape_seen_by_gui = false;
};

// A button at a known place, a red square drawn under the widgets.
class ProbeScreen : public platform::Screen {
 public:
  ProbeScreen(Log& log, std::string name) : log_(log), name_(std::move(name)) {}
  // Logged separately from leave(), so a test can tell being replaced from being freed.
  ~ProbeScreen() override { log_.calls.push_back(name_ + ":destroyed"); }
  void enter() override { log_.calls.push_back(name_ + ":enter"); }
  void leave() override { log_.calls.push_back(name_ + ":leave"); }
  void pointer(const PointerEvent& e) override { log_.pointers.push_back(e); }
  // Releases are ignored, so one tap adds one entry. Both lists grow together, and the same index
  // in each means the same key press.
  void key(const platform::KeyEvent& e) override {
    if (e.down) {
      log_.keys.push_back(e.scancode);
      log_.keycodes.push_back(e.key);
    }
  }
  void process(double) override {
    log_.calls.push_back(name_ + ":process");
    // Runs after the log entry, so whatever the hook logs or triggers comes after ":process". The
    // check is needed because calling an empty std::function throws.
    if (on_process) on_process();
  }
  void gui() override {
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration);
    // With the size below, the button covers x 120 to 280 and y 120 to 180. A tap at (200, 150)
    // therefore hits its centre, and (700, 550) misses the whole window.
    ImGui::SetCursorScreenPos(ImVec2(120, 120));
    if (ImGui::Button("确定##ok", ImVec2(160, 60))) ++log_.clicks;
    // Latched rather than assigned, since the key counts as pressed only on certain frames and the
    // test looks after they have passed.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) log_.escape_seen_by_gui = true;
    ImGui::End();
  }
  void draw(SDL_Renderer* r) override {
    log_.calls.push_back(name_ + ":draw");
    SDL_SetRenderDrawColor(r, 255, 0, 0, 255);
    // Spans x 500 to 549 and y 400 to 449, clear of the widget window, so a probe at (520, 420)
    // sees pure red.
    SDL_Rect rect{500, 400, 50, 50};
    SDL_RenderFillRect(r, &rect);
  }
  std::function<void()> on_process;

 private:
  Log& log_;
  std::string name_;
};

struct HeadlessApp : ::testing::Test {
  void SetUp() override {
    platform::AppConfig cfg;
    cfg.headless = true;
    cfg.width = 800;
    cfg.height = 600;
    cfg.draw_every_frame = true;  // the order tests below watch draw() too
    std::string err;
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the app
    // without checking it again.
    ASSERT_TRUE(app.open(cfg, &err)) << err;
    app.set_screen(std::make_unique<ProbeScreen>(log, "a"));
  }
  Log log;  // outlives the app, whose screens write to it as they go
  App app;
};

}  // namespace

TEST_F(HeadlessApp, TapClicksAWidgetOnceAndScreensSeeThePointer) {
  HeadlessDriver drv(app);
  drv.tap(200, 150);
  drv.frames(2);
  EXPECT_EQ(log.clicks, 1);
  // A tap outside the button does nothing.
  drv.tap(700, 550);
  EXPECT_EQ(log.clicks, 1);

  // Drops the events of the two taps, so the indices below count from the start of the drag.
  log.pointers.clear();
  drv.drag(10, 10, 110, 60, 5);
  ASSERT_GE(log.pointers.size(), 8u);
  EXPECT_EQ(log.pointers[1].type, PointerEvent::Type::Press);
  EXPECT_EQ(log.pointers.back().type, PointerEvent::Type::Release);
  float sum_dx = 0, sum_dy = 0;
  // Only moves with the button held are summed, which leaves out the travel to the start point.
  // From (10, 10) to (110, 60) the steps must add up to 100 and 50, however they are split.
  for (const auto& p : log.pointers)
    if (p.type == PointerEvent::Type::Move && p.held) {
      sum_dx += p.dx;
      sum_dy += p.dy;
    }
  EXPECT_FLOAT_EQ(sum_dx, 100);
  EXPECT_FLOAT_EQ(sum_dy, 50);
}

TEST_F(HeadlessApp, PressAndReleaseQueuedTogetherStillClick) {
  HeadlessDriver drv(app);
  drv.frames(1);  // the widget's window exists from its first frame on
  drv.move(200, 150);
  // Press and release are queued with no frame in between. Widgets that saw only the final button
  // state would find it up and miss the click.
  drv.press(200, 150);
  drv.release(200, 150);
  drv.flush();
  drv.frames(1);
  EXPECT_EQ(log.clicks, 1);
}

TEST_F(HeadlessApp, KeysReachScreenAndWidgets) {
  HeadlessDriver drv(app);
  drv.key_tap(SDL_SCANCODE_ESCAPE);
  ASSERT_EQ(log.keys.size(), 1u);
  EXPECT_EQ(log.keys[0], SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(log.keycodes[0], SDLK_ESCAPE);  // screens match on key codes; no keyboard driver here
  EXPECT_TRUE(log.escape_seen_by_gui);
}

TEST_F(HeadlessApp, ScreenReplacingItselfLeavesAfterTheFrame) {
  // The cast holds because SetUp installed a ProbeScreen.
  auto* a = static_cast<ProbeScreen*>(app.screen());
  // The replacement is requested from inside a function that screen a itself owns. Destroying a at
  // once would free that function while it is still running, which is why the swap has to wait for
  // the end of the frame.
  a->on_process = [&] { app.set_screen(std::make_unique<ProbeScreen>(log, "b")); };
  log.calls.clear();
  app.frame(1.0 / 60);
  // a finished its frame (draw ran) before it left and was destroyed.
  std::vector<std::string> want{"a:process", "a:draw", "a:leave", "b:enter", "a:destroyed"};
  EXPECT_EQ(log.calls, want);
  log.calls.clear();
  app.frame(1.0 / 60);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b:process", "b:draw"}));
}

TEST_F(HeadlessApp, DeferredCallsRunAfterTheFrameAndComeFromAnyThread) {
  std::thread t([&] { app.deferred().post([&] { log.calls.push_back("deferred"); }); });
  // Joining before the next post fixes the queue order: "deferred" is in before "first".
  t.join();
  // A call posted while the queue runs waits for the next frame.
  app.deferred().post([&] {
    log.calls.push_back("first");
    app.deferred().post([&] { log.calls.push_back("second"); });
  });
  // Removes "a:enter" from SetUp, so the exact comparison below starts with the frame.
  log.calls.clear();
  app.frame(0.01);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:process", "a:draw", "deferred", "first"}));
  app.frame(0.01);
  EXPECT_EQ(log.calls.back(), "second");
}

TEST_F(HeadlessApp, ScreenshotHoldsWhatWasDrawn) {
  fs::path dir = temp_dir();
  HeadlessDriver drv(app);
  drv.frames(1);
  std::string err;
  ASSERT_TRUE(drv.screenshot((dir / "shot.png").string(), &err)) << err;
  auto s = platform::load_surface((dir / "shot.png").string(), &err);
  ASSERT_TRUE(s) << err;
  EXPECT_EQ(s->w, 800);
  EXPECT_EQ(s->h, 600);
  // Rows are pitch bytes apart, which can be more than width times 4, so the row offset uses pitch
  // and only the column uses 4 bytes per pixel.
  auto px = [&](int x, int y) {
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(px(520, 420), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(px(5, 5), (std::array<int, 4>{0, 0, 0, 255}));
  // The widget's button is drawn over the scene.
  EXPECT_NE(px(200, 150), px(5, 5));
  // Unwritable target: failure, reported.
  EXPECT_FALSE(drv.screenshot((dir / "missing" / "x.png").string(), &err));
  EXPECT_FALSE(err.empty());
  fs::remove_all(dir);
}

TEST(HeadlessLazyDraw, DrawsOnlyForScreenshotsAndTheyLookTheSame) {
  Log log;
  fs::path dir = temp_dir();
  std::vector<std::string> shots;
  // Both passes do the same steps with a fresh app, differing only in draw_every_frame, so any
  // difference in the pictures comes from that setting.
  for (bool every : {true, false}) {
    App app;
    platform::AppConfig cfg;
    cfg.headless = true;
    cfg.width = 800;
    cfg.height = 600;
    cfg.draw_every_frame = every;
    ASSERT_TRUE(app.open(cfg));
    app.set_screen(std::make_unique<ProbeScreen>(log, "s"));
    HeadlessDriver drv(app);
    // Besides "s:enter", this drops the first pass's entries, which would otherwise be counted in
    // the second.
    log.calls.clear();
    drv.move(200, 150);  // hover the button: the widgets' look depends on the last frame
    drv.frames(5);
    auto draws = std::count(log.calls.begin(), log.calls.end(), "s:draw");
    EXPECT_EQ(draws, every ? 5 : 0);
    shots.push_back((dir / (every ? "every.png" : "lazy.png")).string());
    ASSERT_TRUE(drv.screenshot(shots.back()));
    ASSERT_TRUE(drv.screenshot(shots.back()));  // a second shot does not draw again
    // Drawing every frame, the count stays at 5, so a screenshot reuses the last frame's picture.
    // Drawing lazily, it goes from 0 to 1 for the first shot and stays there for the second.
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "s:draw"), every ? 5 : 1);
  }
  auto a = platform::load_surface(shots[0]), b = platform::load_surface(shots[1]);
  ASSERT_TRUE(a && b);
  // Equal byte counts must be established first, or memcmp could read past the end of the smaller
  // surface.
  ASSERT_EQ(a->h * a->pitch, b->h * b->pitch);
  EXPECT_EQ(std::memcmp(a->pixels, b->pixels, a->h * a->pitch), 0);
  fs::remove_all(dir);
}

TEST_F(HeadlessApp, FrameHooksTimersAndTweensUseTheFrameDt) {
  double hook_total = 0;
  app.add_frame_hook([&](double dt) { hook_total += dt; });
  int fired = 0;
  auto timer = app.timers().start(0.1, [&] { ++fired; });
  float value = 0;
  app.tweens().create()->property(&value, 10.f, 0.5);
  HeadlessDriver drv(app);
  drv.advance(0.5);  // 30 frames of 1/60
  // The tolerance allows for rounding from adding 1/60 thirty times.
  EXPECT_NEAR(hook_total, 0.5, 1e-9);
  EXPECT_FLOAT_EQ(value, 10.f);
  // A 0.1 s timer over 0.5 s fires at 0.1, 0.2, 0.3, 0.4 and 0.5.
  EXPECT_EQ(fired, 5);
  timer.reset();  // dropping the handle stops it
  drv.advance(0.5);
  EXPECT_EQ(fired, 5);
}

TEST(AppOpen, FontAtlasHasChineseAndRegisteredTexts) {
  // Registered before open(), so the character is expected in the atlas from the start.
  platform::fonts::add_display_text("哦");
  App app;
  platform::AppConfig cfg;
  cfg.headless = true;
  ASSERT_TRUE(app.open(cfg));
  const auto& st = app.font_status();
  ASSERT_TRUE(st.ok);
  if (!st.cjk) GTEST_SKIP() << "no CJK font on this machine: " << st.message;
  ImFont* f = platform::fonts::ui_font();
  ASSERT_NE(f, nullptr);
  for (ImWchar c : {ImWchar(0x786E) /*确*/, ImWchar(0x54E6) /*哦*/, ImWchar('A')})
    EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  EXPECT_NE(platform::fonts::large_font()->FindGlyphNoFallback(0x54E6), nullptr);
}

TEST(AppOpen, MissingFontOverrideFallsBackAndSaysSo) {
  App app;
  platform::AppConfig cfg;
  cfg.headless = true;
  cfg.font_path = "/nonexistent/font.ttf";
  ASSERT_TRUE(app.open(cfg));
  EXPECT_TRUE(app.font_status().ok);
  // Opening still succeeds with another font, so the message is where the unusable path shows up.
  EXPECT_NE(app.font_status().message.find("/nonexistent/font.ttf"), std::string::npos);
}

TEST(AppOpen, TextureOutlivingItsAppIsHarmless) {
  // Declared outside the block so that it is still held when the app and its renderer are
  // destroyed.
  std::shared_ptr<platform::Texture> kept;
  {
    App app;
    platform::AppConfig cfg;
    cfg.headless = true;
    ASSERT_TRUE(app.open(cfg));
    auto s = platform::make_surface(4, 4);
    kept = platform::make_texture(app.renderer(), s.get());
    ASSERT_TRUE(kept && *kept);
  }
  EXPECT_FALSE(*kept);  // its renderer is gone; destroying it must not touch freed memory
  kept.reset();
}

TEST(AppWindow, RunsTheWindowPathOnTheOffscreenDriver) {
  // ctest sets SDL_VIDEODRIVER=offscreen: a real SDL window and the ImGui SDL backend, no display.
  const char* driver = getenv("SDL_VIDEODRIVER");
  if (!driver || std::string(driver) != "offscreen") GTEST_SKIP() << "needs the offscreen driver";
  Log log;
  App app;
  platform::AppConfig cfg;
  cfg.width = 640;
  cfg.height = 480;
  cfg.vsync = false;
  std::string err;
  ASSERT_TRUE(app.open(cfg, &err)) << err;
  EXPECT_FALSE(app.headless());
  ASSERT_NE(app.window(), nullptr);
  app.set_screen(std::make_unique<ProbeScreen>(log, "w"));
  fs::path dir = temp_dir();
  std::string shot = (dir / "w.png").string();
  // Success here only means the request was taken; the file can be loaded once the frames below
  // have run.
  ASSERT_TRUE(app.screenshot(shot, &err)) << err;  // taken during the next frame
  for (int i = 0; i < 3; ++i) app.frame();
  auto s = platform::load_surface(shot, &err);
  ASSERT_TRUE(s) << err;
  EXPECT_EQ(s->w, 640);
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + 420 * s->pitch + 520 * 4;
  EXPECT_EQ(p[0], 255);  // the red square
  EXPECT_EQ(p[1], 0);
  // Quitting through SDL's own event ends run().
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Has to be queued before run(), which would otherwise have nothing to make it return.
  SDL_PushEvent(&quit);
  EXPECT_EQ(app.run(), 0);
  fs::remove_all(dir);
}

TEST(AppOpen, TextsSeenLaterAreAddedBeforeTheNextFrame) {
  platform::fonts::add_display_text("中文");  // in every face from the start
  App app;
  platform::AppConfig cfg;
  cfg.headless = true;
  ASSERT_TRUE(app.open(cfg));
  if (!app.font_status().cjk) GTEST_SKIP() << "no CJK font";
  const ImWchar rare = 0x9F98;  // 龘, outside the common set
  // Guards the premise: if the font already had this glyph, the rebuild checked below would prove
  // nothing.
  ASSERT_EQ(platform::fonts::ui_font()->FindGlyphNoFallback(rare), nullptr);
  platform::fonts::request_text("中文");  // already there: no rebuild asked
  EXPECT_FALSE(platform::fonts::atlas_dirty());
  // A single character missing from the atlas is enough to mark it dirty.
  platform::fonts::request_text("曲名：龘");
  EXPECT_TRUE(platform::fonts::atlas_dirty());
  app.frame(0.01);
  EXPECT_FALSE(platform::fonts::atlas_dirty());
  // The font is fetched again instead of reusing a pointer from before the rebuild.
  EXPECT_NE(platform::fonts::ui_font()->FindGlyphNoFallback(rare), nullptr);
  platform::fonts::request_text("龘");  // asked once only
  EXPECT_FALSE(platform::fonts::atlas_dirty());
}

TEST(AppOpen, CharactersTheMainFontLacksComeFromAFallbackAtEverySize) {
  // ☺ and ♔ are in no CJK face here, only in general fonts such as DejaVu Sans.
  const std::string text = "夜に駆ける 軌跡 ♪ Ω ☺♔";
  bool offered = false;  // some installed face has them
  {
    FcInit();
    FcPattern* pat = FcPatternCreate();
    FcCharSet* cs = FcCharSetCreate();
    // Both symbols go into one set, so only a face that covers the two together matches.
    FcCharSetAddChar(cs, 0x263A);
    FcCharSetAddChar(cs, 0x2654);
    FcPatternAddCharSet(pat, FC_CHARSET, cs);
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* fs = FcFontList(nullptr, pat, os);
    offered = fs && fs->nfont > 0;
    if (fs) FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    // The pattern keeps its own reference to the set, so this one still has to be released here.
    FcCharSetDestroy(cs);
    FcPatternDestroy(pat);
  }
  platform::fonts::add_display_text(text);
  App app;
  platform::AppConfig cfg;
  cfg.headless = true;
  ASSERT_TRUE(app.open(cfg));
  if (!app.font_status().cjk) GTEST_SKIP() << "no CJK font";
  if (offered) {
    EXPECT_FALSE(app.font_status().fallbacks.empty());
  }
  const float px = platform::fonts::ui_pixel_size();
  // At the base size the lookup must give the very same font object, not a second copy of it.
  EXPECT_EQ(platform::fonts::font_for(px), platform::fonts::ui_font());
  for (float k : {1.25f, 1.6f, 2.5f}) {
    ImFont* f = platform::fonts::font_for(px * k);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->FontSize, std::round(px * k), 0.5f) << k;  // drawn near its size, not scaled up
  }
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    unsigned c = 0;
    // Returns the number of bytes read, so p moves one whole character at a time: 1 for a space, 2
    // for Ω, 3 for 夜.
    p += ImTextCharFromUtf8(&c, p, end);
    if (c == ' ') continue;
    if ((c == 0x263A || c == 0x2654) && !offered) continue;  // nowhere to take them from
    for (float k : {1.f, 1.6f})
      EXPECT_NE(platform::fonts::font_for(px * k)->FindGlyphNoFallback(static_cast<ImWchar>(c)),
                nullptr)
          << std::hex << c << " at " << k;
  }
}
