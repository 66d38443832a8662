// convert rpe-to-nvo RPE.json [--info info.txt] --out DIR
// convert nvo-to-rpe CHART_DIR --out RPE.json [--info-out info.txt]
#include <cstdio>

#include "app/cmd_util_packages.h"
#include "app/command.h"

namespace {

// Reads the arguments of both conversion directions in one loop, checks that they fit together,
// and hands the paths to the converter for the chosen direction. Options may stand anywhere, so
// the checks that depend on the direction wait until the loop is done. A failed conversion prints
// its error and returns 1; a successful one prints the paths and the report.
constexpr const char* kUsage =
    "convert rpe-to-nvo RPE.json [--info info.txt] --out DIR | convert nvo-to-rpe CHART_DIR --out "
    "RPE.json [--info-out info.txt]";

int run(const std::vector<std::string>& args) {
  std::string mode, input, out, info, info_out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop doesn't see
    // it again as the mode or input. It fails only at the end of the list: in "--out --info", out
    // becomes "--info".
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    if (a == "--out") {
      if (!value(out)) return app::usage_error(kUsage, "--out needs a value");
    } else if (a == "--info") {
      if (!value(info)) return app::usage_error(kUsage, "--info needs a value");
    } else if (a == "--info-out") {
      if (!value(info_out)) return app::usage_error(kUsage, "--info-out needs a value");
    } else if (a.rfind("--", 0) == 0) {
      return app::usage_error(kUsage, std::string("unknown option ") + a);
    } else if (mode.empty()) {
      // The first bare argument is the mode and the second the input; a third is refused.
      mode = a;
    } else if (input.empty()) {
      input = a;
    } else {
      return app::usage_error(kUsage, std::string("unexpected argument ") + a);
    }
  }
  if (mode != "rpe-to-nvo" && mode != "nvo-to-rpe")
    return app::usage_error(kUsage, "first argument must be rpe-to-nvo or nvo-to-rpe");
  if (input.empty() || out.empty()) return app::usage_error(kUsage, "input and --out are required");
  // Each info option fits one direction only, so the wrong one is refused rather than silently
  // ignored.
  if (mode == "rpe-to-nvo" && !info_out.empty())
    return app::usage_error(kUsage, "--info-out belongs to nvo-to-rpe");
  if (mode == "nvo-to-rpe" && !info.empty())
    return app::usage_error(kUsage, "--info belongs to rpe-to-nvo");

  core::ConversionReport report;
  std::string error;
  // The mode was checked above, so the second branch can only be nvo-to-rpe. An info path that
  // wasn't given is passed on as an empty string.
  bool ok = mode == "rpe-to-nvo"
                ? packages::convert_rpe_file(input, info, out, report, &error)
                : packages::convert_nvo_folder(input, out, info_out, report, &error);
  if (!ok) {
    std::fprintf(stderr, "orvalith convert: %s\n", error.c_str());
    return 1;
  }
  std::printf("converted %s -> %s\n", input.c_str(), out.c_str());
  app::print_report("conversion report", report);
  return 0;
}

const app::CommandRegistrar reg({"convert", kUsage, "convert a chart between RPE and our format",
                                 run});

}  // namespace
