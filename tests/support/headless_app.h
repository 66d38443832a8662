#pragma once
// The app run headless for GUI tests: a window of a chosen size, paths and settings pointed at a
// temporary folder, and the driver's taps, typing and screenshots by a control's caption.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/beat_time.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/headless.h"
#include "play/skin.h"
#include "shell/services.h"
#include "shell/temp_dir.h"
#include "shell/ui.h"

namespace hfix {

struct Window {
  int width = 1280, height = 720;
  float dpi = 0;                             // 0: a desktop's
  float ui_scale = 0;                        // 0: from the window size
  double fixed_dt = 0;                       // 0: the app's own frame step
  std::function<void()> settings = nullptr;  // run on the fresh settings before the window opens
};

class HeadlessApp {
 public:
  HeadlessApp() : own_dir_(std::in_place), dir(*own_dir_) {}
  // Over a folder that outlives this app (a run killed and a second one reopening its data).
  explicit HeadlessApp(const TempDir& where) : dir(where) {}
  ~HeadlessApp() {
    shell::services() = shell::Services{};
    // The library sets these for its window; an editor opened straight after a phone-sized run
    // would lay out with them.
    shell::ui::set_touch_min(0);
    shell::ui::set_scale(1);
  }
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

 private:
  std::optional<TempDir> own_dir_;  // before the app: removed only after it closed

 public:
  const TempDir& dir;  // data/ and root/ (the storage root) under it
  platform::App app;
  platform::HeadlessDriver drive{app};

  // Paths, settings and messages over `dir`, started afresh, and the window opened.
  bool start(const Window& w = {}) {
    std::vector<std::string> args{"--data-dir", dir.str() + "data", "--storage-root",
                                  dir.str() + "root"};
    Path.configure(args);
    Option.reset();
    Option.set_file_path(Path.options_file());
    DebugLayer.reset();
    Game.reset();
    Skins.reset();
    std::filesystem::create_directories(dir.path / "root");
    if (w.settings) w.settings();
    return open_window(w);
  }
  // The window alone, for views drawn without the app's data.
  bool open_window(const Window& w = {}) {
    platform::AppConfig config;
    config.headless = true;
    config.width = w.width;
    config.height = w.height;
    config.dpi = w.dpi;
    if (w.ui_scale > 0) config.ui_scale = w.ui_scale;
    if (w.fixed_dt > 0) config.fixed_dt = w.fixed_dt;
    std::string error;
    if (!app.open(config, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return true;
  }

  // The n-th control with this caption as drawn in the last frame, or a failure.
  const shell::ui::Rect* control(const std::string& label, std::size_t n = 0) {
    const auto& r = shell::ui::rects(label);
    if (r.size() <= n) {
      ADD_FAILURE() << "no control " << label;
      return nullptr;
    }
    return &r[n];
  }
  // Taps the n-th control with this caption and lets one frame see it.
  bool tap(const std::string& label, std::size_t n = 0) {
    const shell::ui::Rect* r = control(label, n);
    if (!r) return false;
    drive.tap(r->cx(), r->cy());
    drive.flush();
    drive.frames(1);
    return true;
  }
  // Taps a field and replaces what it held by `text`, staying in it.
  bool type(const std::string& label, const std::string& text) {
    if (!tap(label)) return false;
    drive.key_tap(SDL_SCANCODE_END);
    for (int i = 0; i < 16; ++i) drive.key_tap(SDL_SCANCODE_BACKSPACE);
    drive.text(text);
    drive.flush();
    drive.frames(1);
    return true;
  }
  // The same, then leaves the field with `leave`.
  bool type_into(const std::string& label, const std::string& text,
                 SDL_Scancode leave = SDL_SCANCODE_RETURN) {
    if (!type(label, text)) return false;
    drive.key_tap(leave);
    drive.flush();
    drive.frames(2);
    return true;
  }
  // A screenshot into the folder named by the environment variable `env`, when it is set.
  void shot(const char* env, const std::string& file) {
    const char* out = std::getenv(env);
    if (!out) return;
    std::string error;
    EXPECT_TRUE(drive.screenshot(std::string(out) + "/" + file, &error)) << error;
  }
};

}  // namespace hfix
