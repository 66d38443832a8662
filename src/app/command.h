#pragma once
// Headless subcommands of the one binary. Each command file registers itself with a static
// CommandRegistrar, so main() never needs editing when a command is added.
#include <string>
#include <vector>

namespace app {

struct Command {
  std::string name;
  std::string usage;    // e.g. "state CHART_DIR --at T [--from T0] [--fps N]"
  std::string summary;  // one line for `orvalith help`
  int (*run)(const std::vector<std::string>& args);  // args after the command name
};

void register_command(const Command& command);
const std::vector<Command>& commands();

struct CommandRegistrar {
  explicit CommandRegistrar(const Command& command) { register_command(command); }
};

// The app window; registered by the app module once the screens exist.
using OpenApp = int (*)(const std::vector<std::string>& args);
void set_open_app(OpenApp open);
OpenApp open_app();

}  // namespace app
