// With no command the app opens on the start-up screen (or straight on the library in a
// development run or with --library).
#include <algorithm>

#include "app/command.h"
#include "editor/editor_screen.h"
#include "platform/run_app.h"
#include "play/runtime.h"
#include "shell/shell_screen.h"

namespace {

int open(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  bool library = std::erase(args, std::string("--library")) > 0;
  platform::AppConfig config;
  config.title = "Orvalith";
  shell::wire_play_exit();
  editor::set_exit_screen(
      [] { return std::make_unique<shell::ShellScreen>(shell::ShellScreen::Start::Return); });
  play::use_device_audio();
  return platform::run_app(args, config, [library](platform::App& app) {
    shell::install_message_overlay(app);
    editor::wire_edit_chart(app);
    return std::make_unique<shell::ShellScreen>(library);
  });
}

const bool kRegistered = [] {
  app::set_open_app(&open);
  return true;
}();

}  // namespace
