// The binary's command line, driven as a user would from a shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run_command.h"

// Runs the built binary and checks exit codes and messages: 0 for help, 2 for an unknown command.
// The second test unsets the display variables, so the app must exit with 1 and a single line that
// also names --script; the timeout of 20 seconds ends a run that hangs.
TEST(Cli, HelpListsCommandsAndUnknownCommandFails) {
  CommandRun help = run_orvalith("help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Commands:"), std::string::npos);
  CommandRun bad = run_orvalith("no-such-command");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.out.find("unknown command"), std::string::npos);
}

TEST(Cli, WithoutADisplayTheAppSaysSoInOneLineAndExits) {
  std::string dir = testing::TempDir() + "orvalith_nodisplay";
  CommandRun r = run_command(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 20 " +
      std::string(ORVALITH_BINARY) + " --data-dir " + dir + " --storage-root " + dir + " 2>&1");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("no display"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--script"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}
