#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command.h"

namespace {

int print_help() {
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
  // Global options (e.g. --data-dir) may stand before the command; the first word that is not
  // an option names it.
  auto it = args.begin();
  while (it != args.end() && it->rfind("--", 0) == 0) {
    bool takes_value = *it == "--data-dir" || *it == "--storage-root";
    ++it;
    if (takes_value && it != args.end()) ++it;
  }
  if (it == args.end()) {
    if (app::open_app()) return app::open_app()(args);
    return print_help();
  }
  std::string name = *it;
  if (name == "help" || name == "--help") return print_help();
  for (const auto& c : app::commands()) {
    if (c.name == name) {
      std::vector<std::string> rest(args.begin(), it);
      rest.insert(rest.end(), it + 1, args.end());
      return c.run(rest);
    }
  }
  std::fprintf(stderr, "orvalith: unknown command '%s' (see 'orvalith help')\n", name.c_str());
  return 2;
}
