#pragma once
// Runs a shell command line as a user would type it, for the command-line tests.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

struct CommandRun {
  int code;
  std::string out;  // standard output (and standard error when the line sends it there)
};

inline CommandRun run_command(const std::string& line) {
  FILE* p = popen(line.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  return {WEXITSTATUS(status), out};
}

// The orvalith binary with args, standard error merged into the output.
inline CommandRun run_orvalith(const std::string& args) {
  return run_command(std::string(ORVALITH_BINARY) + " " + args + " 2>&1");
}
