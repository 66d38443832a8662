// resave: loads a chart folder as the editor does and writes it back with the editor's save,
// which upgrades older records and normalises the three files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/command.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/play_scene.h"
#include "core/settings.h"

namespace {

constexpr const char* kUsage = "resave CHART_DIR";

int fail(const std::string& why, int code = 1) {
  std::fprintf(stderr, "orvalith resave: %s\n", why.c_str());
  return code;
}

int run(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].rfind("--", 0) == 0)
    return fail(std::string("usage: ") + kUsage, 2);
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(args[0], ec);
  if (ec || !std::filesystem::is_directory(folder, ec))
    return fail("not a chart folder: " + args[0]);
  std::string path = folder.lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  Option.load_file();
  Path.current_chart = path;
  DebugLayer.echo_to_stderr = false;
  core::PlayScene ps;
  if (auto r = core::open_and_resave(ps, path + "/"); !r) return fail(r.error);
  std::printf("saved %s\n", path.c_str());
  if (std::fflush(stdout) != 0) return fail("cannot write to standard output");
  // A one-shot command: tearing down a chart of a million objects costs more than it is worth.
  std::_Exit(0);
}

const app::CommandRegistrar reg({"resave", kUsage, "load a chart folder and write it back", run});

}  // namespace
