// orvalith edit CHART_DIR [--size WxH] [--script FILE]: the editor straight on one chart folder;
// its exit closes the program.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/command.h"
#include "core/messages.h"
#include "editor/editor_screen.h"
#include "platform/run_app.h"
#include "play/runtime.h"
#include "shell/shell_screen.h"

namespace {

int run(const std::vector<std::string>& args_in) {
  std::vector<std::string> args = args_in;
  if (args.empty() || args[0].rfind("--", 0) == 0) {
    std::fprintf(stderr, "orvalith edit: usage: edit CHART_DIR [--size WxH] [--script FILE]\n");
    return 2;
  }
  const std::string dir = args[0];
  args.erase(args.begin());
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "orvalith edit: not a chart folder: %s\n", dir.c_str());
    return 2;
  }
  play::prepare_play_runtime();
  play::register_chart_texts(dir);
  play::use_device_audio();
  // Check the chart before a window opens, so a broken one fails with a reason.
  auto screen = std::make_unique<editor::EditorScreen>(dir);
  if (!screen->open()) {
    std::fprintf(stderr, "orvalith edit: %s\n", screen->load_error().c_str());
    return 1;
  }
  DebugLayer.echo_to_stderr = false;  // the window shows the messages
  editor::set_exit_screen(nullptr);
  platform::AppConfig config;
  config.title = "Orvalith";
  return platform::run_app(args, config, [&screen](platform::App& app) {
    shell::install_message_overlay(app);
    return std::move(screen);
  });
}

const app::CommandRegistrar reg({"edit", "edit CHART_DIR [--size WxH] [--script FILE]",
                                 "edit a chart folder in a window (or headless with --script)",
                                 run});

}  // namespace
