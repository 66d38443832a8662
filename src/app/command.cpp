/*
 * Keeps the subcommands and the app window's opener, which static initialisers fill in before main
 * reads them.
 */
#include "app/command.h"

namespace app {

// Built on first use, so registrars in other files can run in any order at start-up.
static std::vector<Command>& registry() {
  static std::vector<Command> list;
  return list;
}

void register_command(const Command& command) { registry().push_back(command); }
const std::vector<Command>& commands() { return registry(); }

static OpenApp g_open_app = nullptr;
void set_open_app(OpenApp open) { g_open_app = open; }
OpenApp open_app() { return g_open_app; }

}  // namespace app
