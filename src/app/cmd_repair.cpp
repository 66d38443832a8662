// repair: converts every imported RPE chart folder of the library into our format.
#include <cstdio>

#include "app/cmd_util_packages.h"
#include "app/command.h"

namespace {

constexpr const char* kUsage = "repair";

int run(const std::vector<std::string>& args) {
  if (!args.empty()) return app::usage_error(kUsage, std::string("unexpected argument ") + args[0]);
  std::vector<packages::RepairResult> results;
  // The return value counts the converted folders, while results holds the outcome for each
  // folder, read below for errors and reports.
  std::size_t converted = packages::fix_file(packages::env_from_path(), app::terminal_sink(),
                                             app::terminal_progress(), &results);
  std::size_t failed = 0;
  for (const auto& r : results) {
    // The two tests are independent: an error adds to the failures, and a report is printed only
    // for a converted folder.
    if (!r.error.empty()) ++failed;
    if (r.converted) app::print_report("conversion report", r.report);
  }
  std::printf("converted %zu chart folder(s)\n", converted);
  // Any failure makes the exit code 1, even when other folders were converted and counted on
  // stdout.
  if (failed) {
    std::fprintf(stderr, "orvalith repair: %zu chart folder(s) could not be converted\n", failed);
    return 1;
  }
  return 0;
}

const app::CommandRegistrar reg({"repair", kUsage, "convert imported RPE chart folders", run});

}  // namespace
