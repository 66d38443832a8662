/*
 * Works out the program's folders from options, environment and defaults, in that order of
 * preference, and answers path questions from the results. The constructor runs the same steps
 * with an empty argument list, so the global Path holds usable defaults before configure sees the
 * real command line. Calling configure again leaves current_chart alone, while reset clears it.
 */
#include "core/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

core::PathService Path;

namespace core {

namespace fs = std::filesystem;

namespace {

std::string with_slash(std::string p) {
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

std::string absolute(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a.lexically_normal().string();
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Takes "--name VALUE" or "--name=VALUE" out of args.
std::string take_option(std::vector<std::string>& args, const std::string& name) {
  std::string value;
  // The index stays put after an erase because the next argument has slid into its place. A
  // repeated option is removed each time and its last value wins; a bare name at the very end has
  // no value and stays in args.
  for (size_t i = 0; i < args.size();) {
    if (args[i] == name && i + 1 < args.size()) {
      value = args[i + 1];
      args.erase(args.begin() + i, args.begin() + i + 2);
    } else if (args[i].rfind(name + "=", 0) == 0) {
      value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + i);
    } else {
      ++i;
    }
  }
  return value;
}

// The per-user data directory, as SDL's preference path gives it on Linux.
std::string pref_path() {
  std::string base = env("XDG_DATA_HOME");
  if (base.empty()) base = env("HOME").empty() ? "/tmp" : env("HOME") + "/.local/share";
  return with_slash(base) + "Orvalith/";
}

}  // namespace

PathService::PathService() { reset(); }

void PathService::reset() {
  std::vector<std::string> none;
  current_chart.clear();
  configure(none);
}

void PathService::configure(std::vector<std::string>& args) {
  std::string root = take_option(args, "--storage-root");
  std::string data = take_option(args, "--data-dir");
  std::string config = take_option(args, "--config-dir");
  if (root.empty()) root = env("ORVALITH_STORAGE_ROOT");
  if (root.empty()) root = env("HOME").empty() ? "/tmp" : env("HOME");
  if (data.empty()) data = env("ORVALITH_DATA_DIR");
  if (config.empty()) config = env("ORVALITH_CONFIG_DIR");
  storage_root = with_slash(absolute(root));
  file_path = data.empty() ? storage_root + ".Orvalith/" : with_slash(absolute(data));
  // A data directory given by hand keeps its settings with it, so tests and portable setups
  // never touch the user's own options.cfg.
  if (config.empty()) config = data.empty() ? pref_path() : file_path;
  config_dir = with_slash(absolute(config));
  std::string assets = env("ORVALITH_ASSETS_DIR");
#ifdef ORVALITH_ASSETS_DIR
  if (assets.empty()) assets = ORVALITH_ASSETS_DIR;
#endif
  // Not made absolute, and with_slash keeps an empty value empty, so a missing setting does not
  // turn into "/".
  assets_dir = with_slash(assets);
}

std::string PathService::chart_folder() const {
  return current_chart.empty() ? test_chart_dir() : current_chart + "/";
}

std::string PathService::complete_user_path(const std::string& path) const {
  // The root ends with a slash, so "/home/u/" does not match "/home/u2/x". With that root,
  // "/out/a.zip" becomes "/home/u/out/a.zip".
  if (path.rfind(storage_root, 0) == 0) return path;
  std::string rest = path;
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  return storage_root + rest;
}

bool PathService::check_dir(const std::string& what) const {
  std::error_code ec;
  fs::path dir = file_path + what;
  if (fs::is_directory(dir, ec)) return true;
  fs::create_directories(dir, ec);
  // Asked again because create_directories also returns false when it had nothing new to make.
  return fs::is_directory(dir, ec);
}

}  // namespace core
