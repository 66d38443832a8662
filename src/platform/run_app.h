#pragma once
// The app's start from the command line, shared by the window and the scripted headless run:
//   --script FILE   run FILE headless (no display), see docs/headless.md
//   --size WxH      window or frame size
//   --dpi N         pixel density (a phone's, say) instead of the display's
// Both options are taken out of args; the rest is left for the caller.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app_loop.h"

namespace platform {

struct LaunchOptions {
  std::string script;  // empty: open the window
  int width = 0, height = 0;
  float dpi = 0;  // --dpi N: the pixel density to lay touch targets out for
};

// false with *error for a malformed option (e.g. "--size 12").
bool take_launch_options(std::vector<std::string>& args, LaunchOptions& out,
                         std::string* error = nullptr);
bool parse_size(const std::string& text, int& width, int& height);

using ScreenFactory = std::function<std::unique_ptr<Screen>(App&)>;

// Opens the app (window, or headless for a script), shows the first screen and runs.
// Returns the exit code; failures are printed to stderr as one line.
int run_app(std::vector<std::string>& args, AppConfig config, const ScreenFactory& first_screen);

}  // namespace platform
