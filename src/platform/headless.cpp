/*
 * Feeds pointer, key and text input to an App and runs its frames, from direct calls or from a
 * text script. The single-event methods only queue input through inject; tap, drag and key_tap
 * also run a frame after each event, and flush runs frames until the queue is empty. run_script
 * turns each line into calls on these methods and stops at the first bad line or when the app
 * quits. Events left queued by one line are applied by frames that later lines run, or by the
 * flush at the end.
 */
#include "platform/headless.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

InputEvent pointer_event(PointerEvent::Type type, float x, float y, int button) {
  InputEvent e;
  e.kind = InputEvent::Kind::Pointer;
  e.pointer.type = type;
  e.pointer.x = x;
  e.pointer.y = y;
  e.pointer.button = button;
  return e;
}

// The whole word must be a finite number: "12px", "inf" and a value too large for a double are all
// refused.
bool parse_number(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0' && std::isfinite(out);
}

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, which a plain char can hold for UTF-8 bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void HeadlessDriver::press(float x, float y, int button) {
  app_.inject(pointer_event(PointerEvent::Type::Press, x, y, button));
}

void HeadlessDriver::move(float x, float y) {
  app_.inject(pointer_event(PointerEvent::Type::Move, x, y, 1));
}

void HeadlessDriver::release(float x, float y, int button) {
  app_.inject(pointer_event(PointerEvent::Type::Release, x, y, button));
}

void HeadlessDriver::wheel(float dy, float dx) {
  InputEvent e = pointer_event(PointerEvent::Type::Wheel, 0, 0, 0);
  e.pointer.dx = dx;
  e.pointer.dy = dy;
  app_.inject(std::move(e));
}

void HeadlessDriver::key(SDL_Scancode scancode, bool down, Uint16 mods) {
  InputEvent e;
  e.kind = InputEvent::Kind::Key;
  e.key.scancode = scancode;
  e.key.key = SDL_GetKeyFromScancode(scancode);
  // The current keymap may give no key for this scancode; looking it up by the scancode's name is
  // the second try.
  if (e.key.key == SDLK_UNKNOWN) e.key.key = SDL_GetKeyFromName(SDL_GetScancodeName(scancode));
  e.key.down = down;
  e.key.mods = mods;
  app_.inject(std::move(e));
}

void HeadlessDriver::text(const std::string& utf8) {
  InputEvent e;
  e.kind = InputEvent::Kind::Text;
  e.text = utf8;
  app_.inject(std::move(e));
}

void HeadlessDriver::tap(float x, float y) {
  move(x, y);
  frames(1);
  press(x, y);
  frames(1);
  release(x, y);
  frames(1);
}

// Takes steps + 3 frames. From x 0 to 100 in 4 steps the moves land on 25, 50, 75 and 100, so the
// pointer is already at the end when the button is released.
void HeadlessDriver::drag(float x0, float y0, float x1, float y1, int steps) {
  steps = std::max(1, steps);
  move(x0, y0);
  frames(1);
  press(x0, y0);
  frames(1);
  for (int i = 1; i <= steps; ++i) {
    float t = static_cast<float>(i) / steps;
    move(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
    frames(1);
  }
  release(x1, y1);
  frames(1);
}

void HeadlessDriver::key_tap(SDL_Scancode scancode, Uint16 mods) {
  key(scancode, true, mods);
  frames(1);
  key(scancode, false, mods);
  frames(1);
}

void HeadlessDriver::frames(int n) {
  for (int i = 0; i < n && !app_.quitting(); ++i) app_.frame();
}

void HeadlessDriver::advance(double seconds) {
  double dt = app_.config().fixed_dt > 0 ? app_.config().fixed_dt : 1.0 / 60;
  // Rounds up to whole frames: at 1/60 s, 0.11 s is 6.6 frames and runs 7. The small subtraction
  // keeps a quotient a hair above 6, from floating-point error, from becoming 7.
  frames(static_cast<int>(std::ceil(seconds / dt - 1e-9)));
}

void HeadlessDriver::flush() {
  // Each frame applies at least one queued event, so this ends.
  while (app_.pending_input() > 0 && !app_.quitting()) app_.frame();
}

bool HeadlessDriver::screenshot(const std::string& png_path, std::string* error) {
  return app_.screenshot(png_path, error);
}

SDL_Scancode scancode_from_name(const std::string& name) {
  // SDL's own names win; the short aliases below are tried only when SDL knows no such key.
  SDL_Scancode sc = SDL_GetScancodeFromName(name.c_str());
  if (sc != SDL_SCANCODE_UNKNOWN) return sc;
  std::string l = lower(name);
  if (l == "enter") return SDL_SCANCODE_RETURN;
  if (l == "esc") return SDL_SCANCODE_ESCAPE;
  if (l == "back") return SDL_SCANCODE_AC_BACK;
  return SDL_SCANCODE_UNKNOWN;
}

ScriptResult run_script(App& app, const std::string& text, const std::string& name) {
  ScriptResult res;
  HeadlessDriver drv(app);
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Returns the filled result so a command can write `return fail(...)`. Screenshots taken so far
  // stay counted, but `frames` is set only at the end and remains 0, and queued input is not
  // flushed.
  auto fail = [&](const std::string& why) {
    res.ok = false;
    res.line = number;
    res.error = name + ":" + std::to_string(number) + ": " + why;
    return res;
  };
  uint64_t start_frames = app.frame_count();
  while (std::getline(in, line)) {
    ++number;
    // Lets scripts with CRLF line ends work; the '\r' would otherwise become part of typed text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string cmd;
    // Blank and comment lines are skipped after being counted, so error messages keep the file's
    // own line numbers.
    if (!(words >> cmd) || cmd[0] == '#') continue;
    std::vector<std::string> args;
    std::string rest;
    // The rest of the line is kept whole for `text`, which needs its inner spaces, and split into
    // args for the other commands.
    std::getline(words >> std::ws, rest);
    {
      std::istringstream w(rest);
      std::string a;
      while (w >> a) args.push_back(a);
    }
    std::vector<double> nums;
    // Checks the argument count, then parses them all into nums. f() and nums[i] may be used only
    // after this returned true, which is why the range checks below come after it in each
    // condition.
    auto numbers = [&](size_t min, size_t max) {
      if (args.size() < min || args.size() > max) return false;
      nums.clear();
      for (const auto& a : args) {
        double v;
        if (!parse_number(a, v)) return false;
        nums.push_back(v);
      }
      return true;
    };
    auto f = [&](size_t i) { return static_cast<float>(nums[i]); };

    if (cmd == "frames") {
      if (!numbers(1, 1) || nums[0] < 0 || nums[0] != std::floor(nums[0]))
        return fail("frames takes a whole number of frames");
      drv.frames(static_cast<int>(nums[0]));
    } else if (cmd == "wait") {
      if (!numbers(1, 1) || nums[0] < 0) return fail("wait takes seconds");
      drv.advance(nums[0]);
    } else if (cmd == "press" || cmd == "release") {
      if (!numbers(2, 3)) return fail(cmd + " takes X Y [BUTTON]");
      int button = nums.size() > 2 ? static_cast<int>(nums[2]) : 1;
      if (button < 1 || button > 3) return fail("button must be 1, 2 or 3");
      if (cmd == "press")
        drv.press(f(0), f(1), button);
      else
        drv.release(f(0), f(1), button);
    } else if (cmd == "move") {
      if (!numbers(2, 2)) return fail("move takes X Y");
      drv.move(f(0), f(1));
    } else if (cmd == "tap") {
      if (!numbers(2, 2)) return fail("tap takes X Y");
      // Earlier events go first; left in the queue, they could use up the frames meant for the
      // tap's own move, press and release.
      drv.flush();
      drv.tap(f(0), f(1));
    } else if (cmd == "drag") {
      if (!numbers(4, 5)) return fail("drag takes X0 Y0 X1 Y1 [STEPS]");
      int steps = nums.size() > 4 ? static_cast<int>(nums[4]) : 10;
      if (steps < 1) return fail("drag needs at least one step");
      drv.flush();
      drv.drag(f(0), f(1), f(2), f(3), steps);
    } else if (cmd == "wheel") {
      if (!numbers(1, 2)) return fail("wheel takes DY [DX]");
      drv.wheel(f(0), nums.size() > 1 ? f(1) : 0);
    } else if (cmd == "key") {
      if (args.empty() || args.size() > 2) return fail("key takes NAME [down|up]");
      // Modifiers as prefixes: ctrl+z, shift+tab.
      std::string k = args[0];
      Uint16 mods = 0;
      // Strips one prefix per round: ctrl+shift+z loses "ctrl", then "shift", and leaves "z". A
      // '+' at either end stops the loop, so "ctrl++" means ctrl with the key "+".
      for (;;) {
        size_t plus = k.find('+');
        if (plus == std::string::npos || plus == 0 || plus + 1 == k.size()) break;
        std::string m = lower(k.substr(0, plus));
        if (m == "ctrl")
          mods |= KMOD_LCTRL;
        else if (m == "shift")
          mods |= KMOD_LSHIFT;
        else if (m == "alt")
          mods |= KMOD_LALT;
        else
          return fail("unknown modifier '" + m + "'");
        k = k.substr(plus + 1);
      }
      SDL_Scancode sc = scancode_from_name(k);
      if (sc == SDL_SCANCODE_UNKNOWN) return fail("unknown key '" + k + "'");
      // Without a state the key goes down and up with a frame after each. With one, the event is
      // only queued, so a key can be held across other commands.
      if (args.size() == 1) {
        drv.flush();
        drv.key_tap(sc, mods);
      } else if (args[1] == "down" || args[1] == "up") {
        drv.key(sc, args[1] == "down", mods);
      } else {
        return fail("key state must be down or up");
      }
    } else if (cmd == "text") {
      if (rest.empty()) return fail("text needs the text to type");
      drv.text(rest);
    } else if (cmd == "screenshot") {
      if (args.size() != 1) return fail("screenshot takes one FILE.png");
      drv.flush();
      if (app.frame_count() == 0) drv.frames(1);  // nothing drawn yet
      std::string err;
      if (!drv.screenshot(args[0], &err)) return fail(err);
      ++res.screenshots;
    } else if (cmd == "quit") {
      app.quit();
    } else {
      return fail("unknown command '" + cmd + "'");
    }
    // Quitting, by command or by the app itself, ends the script without an error, and the flush
    // below then runs no frames.
    if (app.quitting()) break;
  }
  // Applies input from last lines that ran no frames of their own, such as a final release.
  drv.flush();
  // A difference, since the app may have run frames before this script began.
  res.frames = static_cast<int>(app.frame_count() - start_frames);
  return res;
}

ScriptResult run_script_file(App& app, const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    ScriptResult res;
    res.ok = false;
    // `line` stays 0, as no script line was reached.
    res.error = "cannot read script " + path;
    return res;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return run_script(app, ss.str(), path);
}

}  // namespace platform
