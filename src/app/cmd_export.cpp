// export CHART_DIR TARGET --format nvo|pez
#include <cstdio>

#include "app/cmd_util_packages.h"
#include "app/command.h"

namespace {

constexpr const char* kUsage = "export CHART_DIR TARGET --format nvo|pez [--force]";

// Exit codes tell scripts what happened: 2 for a bad command line, 1 when the export itself fails,
// 0 once the package is written.
int run(const std::vector<std::string>& args) {
  std::string chart, target, format;
  bool have_target = false, force = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--format") {
      if (i + 1 >= args.size()) return app::usage_error(kUsage, "--format needs a value");
      // Takes the next word whatever it looks like, so "--format --force" makes "--force" the
      // format and is refused by the check after the loop.
      format = args[++i];
    } else if (a == "--force") {
      force = true;
    } else if (a.rfind("--", 0) == 0) {
      return app::usage_error(kUsage, std::string("unknown option ") + a);
    } else if (chart.empty()) {
      chart = a;
    } else if (!have_target) {
      // TARGET has its own flag, so an empty string still counts as given. CHART_DIR is tested by
      // its text, so an empty one stays unset.
      target = a;
      have_target = true;
    } else {
      return app::usage_error(kUsage, std::string("unexpected argument ") + a);
    }
  }
  if (chart.empty() || !have_target)
    return app::usage_error(kUsage, "CHART_DIR and TARGET are required");
  if (format != "nvo" && format != "pez")
    return app::usage_error(kUsage, "--format must be nvo or pez");
  packages::Env env = packages::env_from_path();
  // A path typed in a shell that starts at the root is meant as it stands; others are completed
  // under the storage root as the app does.
  if (!target.empty() && target.front() == '/') env.storage_root.assign(1, '/');
  // Only "nvo" and "pez" get past the check above, so the format index is 0 for nvo and 1 for pez.
  packages::ExportResult r = packages::export_chart(env, chart, target, format == "nvo" ? 0 : 1,
                                                    app::terminal_sink(), force);
  // Tested before ok so that an existing target gets the hint about --force instead of the plain
  // error.
  if (r.exists) {
    std::fprintf(stderr, "orvalith export: %s (use --force to replace it)\n", r.error.c_str());
    return 1;
  }
  if (!r.ok) {
    std::fprintf(stderr, "orvalith export: %s\n", r.error.c_str());
    return 1;
  }
  // Prints the target from the result, since a relative path may have been completed under the
  // storage root.
  std::printf("exported %s -> %s\n", chart.c_str(), r.target.c_str());
  app::print_report("conversion report", r.report);
  return 0;
}

const app::CommandRegistrar reg({"export", kUsage, "write a .nvo or .pez package of a chart", run});

}  // namespace
