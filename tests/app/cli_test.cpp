// The binary's command line, driven as a user would from a shell.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct CmdResult {
  int code;
  std::string out;
};

CmdResult run(const std::string& args) {
  std::string cmd = std::string(ORVALITH_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  return {WEXITSTATUS(status), out};
}

}  // namespace

TEST(Cli, HelpListsCommandsAndUnknownCommandFails) {
  CmdResult help = run("help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Commands:"), std::string::npos);
  CmdResult bad = run("no-such-command");
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.out.find("unknown command"), std::string::npos);
}
