// orvalith play CHART_DIR [--size WxH] [--script FILE]: the play screen on one chart folder.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/command.h"
#include "core/messages.h"
#include "platform/run_app.h"
#include "play/play_screen.h"
#include "play/runtime.h"

namespace {

int run(const std::vector<std::string>& args_in) {
  std::vector<std::string> args = args_in;
  if (args.empty() || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "orvalith play: usage: play CHART_DIR [--size WxH] [--script FILE]\n");
    return 2;
  }
  const std::string dir = args[0];
  args.erase(args.begin());
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "orvalith play: not a chart folder: %s\n", dir.c_str());
    return 2;
  }
  DebugLayer.echo_to_stderr = true;
  play::prepare_play_runtime();
  play::register_chart_texts(dir);
  play::use_device_audio();
  // Check the chart before a window opens, so a broken one fails with a reason.
  auto screen = std::make_unique<play::PlayScreen>(dir);
  if (!screen->open()) {
    std::fprintf(stderr, "orvalith play: %s\n", screen->load_error().c_str());
    return 1;
  }
  platform::AppConfig config;
  config.title = "Orvalith";
  return platform::run_app(args, config, [&screen](platform::App&) { return std::move(screen); });
}

const app::CommandRegistrar reg({"play", "play CHART_DIR [--size WxH] [--script FILE]",
                                 "play a chart folder in a window (or headless with --script)",
                                 run});

}  // namespace
