/*
 * Drives a headless App with text scripts and checks what reaches its screen, then checks the
 * option parsing and the run_app call that lead into the same kind of script. The Script fixture
 * opens a 400x300 app and installs a Clicker, which records clicks, key presses and typed text so
 * that a script's effects can be read back once run_script returns. The last two tests do without
 * the fixture, and run_app gets its screen from a factory.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>

#include "platform/headless.h"
#include "platform/run_app.h"

namespace fs = std::filesystem;

namespace {

class Clicker : public platform::Screen {
 public:
  int clicks = 0;
  std::vector<SDL_Scancode> keys;
  std::vector<Uint16> mods;
  std::string typed;
  // Releases leave no entry, and both vectors grow together, so keys[i] and mods[i] describe the
  // same press.
  void key(const platform::KeyEvent& e) override {
    if (e.down) {
      keys.push_back(e.scancode);
      mods.push_back(e.mods);
    }
  }
  void text_input(const std::string& t) override { typed += t; }
  void gui() override {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("c", nullptr, ImGuiWindowFlags_NoDecoration);
    // The button spans x 50 to 150 and y 50 to 100, so the scripts' point 100 75 is its centre and
    // 10 10 misses it.
    ImGui::SetCursorScreenPos(ImVec2(50, 50));
    if (ImGui::Button("go", ImVec2(100, 50))) ++clicks;
    ImGui::End();
  }
};

struct Script : ::testing::Test {
  void SetUp() override {
    dir = fs::temp_directory_path() / ("orvalith_script_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    platform::AppConfig cfg;
    cfg.headless = true;
    cfg.width = 400;
    cfg.height = 300;
    ASSERT_TRUE(app.open(cfg));
    auto s = std::make_unique<Clicker>();
    // The raw pointer has to be taken before the move below empties s.
    screen = s.get();
    app.set_screen(std::move(s));
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  platform::App app;
  Clicker* screen = nullptr;
};

}  // namespace

TEST_F(Script, RunsInputFramesAndScreenshots) {
  std::string shot = (dir / "after.png").string();
  std::string text =
      "# a comment, then a blank line\n\n"
      "frames 2\n"
      "tap 100 75\r\n"
      "move 10 10\npress 100 75\nrelease 100 75\n"
      "key ctrl+z\n"
      "key Escape down\nkey Escape up\n"
      "text 你好 世界\n"
      "wait 0.5\n"
      "screenshot " +
      shot + "\n";
  auto res = platform::run_script(app, text);
  ASSERT_TRUE(res.ok) << res.error;
  // One click comes from the tap and one from the press and release pair; the move to 10 10 adds
  // none.
  EXPECT_EQ(screen->clicks, 2);
  // ctrl+z counts as one press with Ctrl in its modifiers, and the separate Escape up adds
  // nothing.
  ASSERT_EQ(screen->keys.size(), 2u);
  EXPECT_EQ(screen->keys[0], SDL_SCANCODE_Z);
  EXPECT_TRUE(screen->mods[0] & KMOD_CTRL);
  EXPECT_EQ(screen->keys[1], SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(screen->typed, "你好 世界");
  EXPECT_EQ(res.screenshots, 1);
  // A lower bound: 2 frames come from the frames command, and 30 match half a second at 60 frames
  // a second.
  EXPECT_GE(res.frames, 2 + 3 + 30);
  EXPECT_TRUE(fs::exists(shot));
}

TEST_F(Script, QuitStopsTheScript) {
  // The second line would fail if it were reached, so an ok result shows that quit ends the run
  // early.
  auto res = platform::run_script(app, "quit\nbogus line that would fail\n");
  EXPECT_TRUE(res.ok) << res.error;
  EXPECT_TRUE(app.quitting());
}

TEST_F(Script, BadLinesFailWithTheirLineNumber) {
  struct Case {
    const char* line;
    const char* reason;
  } cases[] = {
      {"jump 1 2", "unknown command"},
      {"frames -1", "whole number"},
      {"frames 1.5", "whole number"},
      {"tap 10", "tap takes"},
      {"tap 10 abc", "tap takes"},
      {"press 1 2 7", "button"},
      {"drag 0 0 10 10 0", "step"},
      {"key NoSuchKey", "unknown key"},
      {"key hyper+a", "modifier"},
      {"key a sideways", "down or up"},
      {"text", "text"},
      {"screenshot", "one FILE"},
      {"wait nan", "seconds"},
  };
  for (const auto& c : cases) {
    auto res = platform::run_script(app, std::string("frames 1\n") + c.line + "\n", "t.txt");
    EXPECT_FALSE(res.ok) << c.line;
    EXPECT_EQ(res.line, 2) << c.line;
    EXPECT_NE(res.error.find("t.txt:2:"), std::string::npos) << res.error;
    EXPECT_NE(res.error.find(c.reason), std::string::npos) << c.line << " -> " << res.error;
  }
  auto missing = platform::run_script_file(app, (dir / "none.txt").string());
  EXPECT_FALSE(missing.ok);
  auto unwritable = platform::run_script(app, "screenshot " + (dir / "no/dir/x.png").string());
  EXPECT_FALSE(unwritable.ok);
}

TEST(LaunchOptions, TakesScriptAndSizeAndLeavesTheRest) {
  std::vector<std::string> args{"--data-dir", "/tmp/x", "--script", "s.txt", "--size", "640x480"};
  platform::LaunchOptions o;
  ASSERT_TRUE(platform::take_launch_options(args, o));
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  // Recognised options are removed from args together with their values, and the remaining ones
  // keep their order.
  EXPECT_EQ(args, (std::vector<std::string>{"--data-dir", "/tmp/x"}));
  for (const char* bad : {"640", "x480", "640x", "0x0", "640x480x2", "-5x10", "99999x10"}) {
    std::vector<std::string> a{"--size", bad};
    std::string err;
    EXPECT_FALSE(platform::take_launch_options(a, o, &err)) << bad;
    EXPECT_FALSE(err.empty());
  }
  std::vector<std::string> a{"--script"};
  EXPECT_FALSE(platform::take_launch_options(a, o));
}

TEST(RunApp, ScriptRunsHeadlessAndReportsFailure) {
  fs::path dir = fs::temp_directory_path() / ("orvalith_runapp_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the script is complete on disk
  // before run_app reads it.
  std::ofstream(dir / "ok.txt") << "frames 3\nscreenshot " << (dir / "s.png").string() << "\n";
  std::ofstream(dir / "bad.txt") << "frames 1\nfly\n";
  auto factory = [](platform::App&) { return std::make_unique<Clicker>(); };
  std::vector<std::string> args{"--script", (dir / "ok.txt").string(), "--size", "320x200"};
  EXPECT_EQ(platform::run_app(args, {}, factory), 0);
  auto s = platform::load_surface((dir / "s.png").string());
  ASSERT_TRUE(s);
  // The picture's width shows that --size reached the headless app.
  EXPECT_EQ(s->w, 320);
  std::vector<std::string> bad{"--script", (dir / "bad.txt").string()};
  EXPECT_NE(platform::run_app(bad, {}, factory), 0);
  fs::remove_all(dir);
}
