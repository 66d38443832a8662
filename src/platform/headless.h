#pragma once
// Drives an App opened headless: inject pointer and key input, advance frames, take
// screenshots. Used by GUI tests (this API) and by `--script FILE` (run_script).
#include <string>

#include "platform/app_loop.h"

namespace platform {

class HeadlessDriver {
 public:
  explicit HeadlessDriver(App& app) : app_(app) {}

  // Input is applied at the next frames; see App::inject.
  void press(float x, float y, int button = 1);
  void move(float x, float y);
  void release(float x, float y, int button = 1);
  void wheel(float dy, float dx = 0);
  void key(SDL_Scancode scancode, bool down, Uint16 mods = 0);
  void text(const std::string& utf8);

  // Move there, press, release, with frames between so widgets see hover, click and release.
  void tap(float x, float y);
  // Press at the start, `steps` moves to the end (one frame each), release.
  void drag(float x0, float y0, float x1, float y1, int steps = 10);
  void key_tap(SDL_Scancode scancode, Uint16 mods = 0);

  // Runs n frames of the app's fixed dt; stops early when the app quits.
  void frames(int n = 1);
  // Runs frames until `seconds` of frame time have passed.
  void advance(double seconds);
  // Runs frames until every injected event has been applied.
  void flush();

  bool screenshot(const std::string& png_path, std::string* error = nullptr);
  App& app() { return app_; }

 private:
  App& app_;
};

// Key names as SDL spells them ("Escape", "Return", "Space", "A", "Left"...). Unknown gives
// SDL_SCANCODE_UNKNOWN.
SDL_Scancode scancode_from_name(const std::string& name);

struct ScriptResult {
  bool ok = true;
  int line = 0;       // the failing line, 1-based
  std::string error;  // "FILE:LINE: reason"
  int frames = 0;
  int screenshots = 0;
};

// The script format is described in docs/headless.md.
ScriptResult run_script(App& app, const std::string& text, const std::string& name = "script");
ScriptResult run_script_file(App& app, const std::string& path);

}  // namespace platform
