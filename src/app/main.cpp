/*
 * Turns the command line into one call, whose result is the exit code: the help text, the app
 * window or a registered command. Paths are configured first, because the settings file's place
 * and the commands depend on them.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"

namespace {

int print_help() {
  // Sorts a copy, as the registry is read-only here and its order follows static initialisation
  // across files.
  std::vector<app::Command> list = app::commands();
  std::sort(list.begin(), list.end(),
            [](const app::Command& a, const app::Command& b) { return a.name < b.name; });
  std::printf("Orvalith: chart editor and player.\n\nUsage: orvalith [COMMAND] [ARGS...]\n");
  std::printf("With no command the app opens.\n\nCommands:\n");
  std::printf("  %-60s %s\n", "help", "list the commands");
  for (const auto& c : list) std::printf("  %-60s %s\n", c.usage.c_str(), c.summary.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Global options (--data-dir, --storage-root, --config-dir) may stand anywhere.
  Path.configure(args);
  Option.set_file_path(Path.options_file());
  if (!args.empty() && (args[0] == "help" || args[0] == "--help")) return print_help();
  // A leading option means no command was named, so "orvalith --library" goes to the window with
  // its arguments. Help is the fallback when no opener is registered.
  if (args.empty() || args[0].rfind("--", 0) == 0) {
    if (app::open_app()) return app::open_app()(args);
    return print_help();
  }
  const std::string name = args[0];
  for (const auto& c : app::commands()) {
    if (c.name == name) {
      DebugLayer.echo_to_stderr = true;  // headless: messages go to the terminal
      return c.run(std::vector<std::string>(args.begin() + 1, args.end()));
    }
  }
  std::fprintf(stderr, "orvalith: unknown command '%s' (see 'orvalith help')\n", name.c_str());
  return 2;
}
