// The binary's command line, driven as a user would from a shell.
#include <gtest/gtest.h>

#include <string>

#include "run_command.h"

TEST(Cli, HelpListsCommandsAndUnknownCommandFails) {
  CommandRun help = run_orvalith("help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Commands:"), std::string::npos);
  CommandRun bad = run_orvalith("no-such-command");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.out.find("unknown command"), std::string::npos);
}
