/*
 * Starts the program: pulls the launch options out of args, merges them into the config, opens the
 * app and runs either its loop or a script. The exit code is 2 for bad options, 1 when opening or
 * the script fails, and otherwise the app's own.
 */
#include "platform/run_app.h"

#include <cstdio>
#include <cstdlib>

#include "platform/audio.h"
#include "platform/headless.h"

namespace platform {

// Accepts sides from 16 to 8192 and writes the outputs only on success. Each number must end
// exactly at the x or at the end of the text, so 1280x720 passes while 1280, 1280x and 1280x720x2
// do not.
bool parse_size(const std::string& text, int& width, int& height) {
  size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 == text.size()) return false;
  char* end = nullptr;
  long w = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str() + x) return false;
  long h = std::strtol(text.c_str() + x + 1, &end, 10);
  if (*end != '\0') return false;
  if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// On failure args is left whole, but out may already hold options read earlier. A repeated option
// takes its last value.
bool take_launch_options(std::vector<std::string>& args, LaunchOptions& out, std::string* error) {
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--script" || a == "--size" || a == "--dpi") {
      if (i + 1 >= args.size()) {
        if (error) *error = a + " needs a value";
        return false;
      }
      // The next argument is the value whatever it looks like, even another option's name.
      const std::string& v = args[++i];
      if (a == "--script") {
        out.script = v;
      } else if (a == "--dpi") {
        char* end = nullptr;
        double d = std::strtod(v.c_str(), &end);
        // Written as a negated range so that NaN, which strtod accepts, fails too. The empty test
        // is needed because an empty string also leaves end at the terminator.
        if (v.empty() || *end != '\0' || !(d >= 50 && d <= 1000)) {
          if (error) *error = "--dpi wants a pixel density from 50 to 1000, not '" + v + "'";
          return false;
        }
        out.dpi = static_cast<float>(d);
      } else if (!parse_size(v, out.width, out.height)) {
        if (error) *error = "--size wants WIDTHxHEIGHT, e.g. 1280x720, not '" + v + "'";
        return false;
      }
    } else {
      rest.push_back(a);
    }
  }
  args.swap(rest);
  return true;
}

int run_app(std::vector<std::string>& args, AppConfig config, const ScreenFactory& first_screen) {
  LaunchOptions opts;
  std::string error;
  if (!take_launch_options(args, opts, &error)) {
    std::fprintf(stderr, "orvalith: %s\n", error.c_str());
    return 2;
  }
  // Zero means the option was absent, since parse_size admits nothing below 16.
  if (opts.width > 0) {
    config.width = opts.width;
    config.height = opts.height;
  }
  if (opts.dpi > 0) config.dpi = opts.dpi;
  // Overrides whatever the caller put in config: the presence of a script decides.
  config.headless = !opts.script.empty();
  App app;
  if (!app.open(config, &error)) {
    std::fprintf(stderr, "orvalith: %s\n", error.c_str());
    return 1;
  }
  // A font message is a warning; the start goes on.
  if (!app.font_status().message.empty())
    std::fprintf(stderr, "orvalith: %s\n", app.font_status().message.c_str());
  if (config.headless) {
    // Scripts run on frame time: the song moves with the frames, not with the wall clock.
    audio().clock_by_frames();
    app.add_frame_hook([](double dt) { audio().advance(dt); });
  }
  if (first_screen) app.set_screen(first_screen(app));
  if (opts.script.empty()) return app.run();
  ScriptResult res = run_script_file(app, opts.script);
  if (!res.ok) {
    std::fprintf(stderr, "orvalith: %s\n", res.error.c_str());
    return 1;
  }
  return app.exit_code();
}

}  // namespace platform
