// import PACKAGE...
#include <cstdio>

#include "app/cmd_util_packages.h"
#include "app/command.h"

namespace {

constexpr const char* kUsage = "import PACKAGE...";

int run(const std::vector<std::string>& args) {
  // Looks through all arguments before importing, so "import a.nvo --x" returns 2 with nothing
  // unpacked.
  for (const auto& a : args)
    if (a.rfind("--", 0) == 0) return app::usage_error(kUsage, std::string("unknown option ") + a);
  if (args.empty()) return app::usage_error(kUsage, "no package given");
  auto results = packages::import_packages(packages::env_from_path(), args, app::terminal_sink(),
                                           app::terminal_progress());
  // One failed package doesn't hide the others: with three given and one failing, two "imported"
  // lines appear, then "1 of 3 packages not imported", and the exit code is 1.
  int failed = 0;
  for (const auto& r : results) {
    if (r.ok)
      std::printf("imported %s -> %s%s\n", r.source.c_str(), r.folder.c_str(),
                  r.pez ? " (RPE package: run 'orvalith repair')" : "");
    else
      ++failed;
  }
  if (failed) {
    std::fprintf(stderr, "orvalith import: %d of %zu packages not imported\n", failed,
                 results.size());
    return 1;
  }
  return 0;
}

const app::CommandRegistrar reg({"import", kUsage, "unpack chart packages into the chart library",
                                 run});

}  // namespace
