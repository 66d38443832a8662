/*
 * Keeps phone-service state in one shared object and opens links by starting a separate program
 * and waiting for it.
 */
#include "shell/android_services.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>

extern char** environ;

namespace shell {

AndroidServices Android;

// Assigning a fresh object restores every default, the opener program included.
void AndroidServices::reset() { *this = AndroidServices(); }

bool AndroidServices::request_permission(const std::string& name) {
  requested_.push_back(name);
  return true;
}

bool AndroidServices::is_development_run() {
  const char* v = std::getenv("ORVALITH_DEV_RUN");
  return v && *v && std::string(v) != "0";
}

bool AndroidServices::open_link(const std::string& url) {
  if (url.empty() || url[0] == '-') return false;
  std::string program = opener;
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // Searches PATH for the program and returns an error number, 0 meaning it started.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // xdg-open returns quickly after handing the link over; waiting avoids a zombie.
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  // A program killed by a signal or exiting with a nonzero code counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string permission_name(const std::string& short_name) {
  std::string up = short_name;
  // toupper is undefined for negative values, which a plain char can hold, hence the unsigned char
  // step.
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "android.permission." + up;
}

}  // namespace shell
