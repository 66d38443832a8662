// recover: what a chart folder can get back (the recovery copy of unsaved edits, the one put
// aside, the saved versions) and putting one of them back, for scripts.
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/command.h"
#include "core/messages.h"
#include "core/recovery.h"
#include "core/settings.h"
#include "core/versions.h"

namespace {

constexpr const char* kUsage = "recover CHART_DIR [--list | --apply [recovery|discarded|VERSION]]";

// Returns the exit code so callers can write "return fail(...)"; 1 is a failure while working, and
// usage errors pass 2.
int fail(const std::string& why, int code = 1) {
  std::fprintf(stderr, "orvalith recover: %s\n", why.c_str());
  return code;
}

// Prints one JSON object holding both arrays, which are there even when empty, so a script can
// read them without checking first.
int list(const std::string& folder) {
  nlohmann::json out = {{"recovery", nlohmann::json::array()},
                        {"versions", nlohmann::json::array()}};
  // The ids written here are the words apply_one accepts, so a script can hand one straight back
  // to --apply.
  for (const auto& r : core::list_recovery(folder))
    out["recovery"].push_back({{"id", r.which == core::kRecoveryFile ? "recovery" : "discarded"},
                               {"written", r.written},
                               {"changed_lines", r.changed},
                               {"size", r.size},
                               {"problem", r.problem}});
  for (const auto& v : core::list_versions(folder))
    out["versions"].push_back({{"id", v.id},
                               {"time", v.time},
                               {"size", v.size},
                               {"chart", v.chart},
                               {"problem", v.problem}});
  // With the replace handler, bytes that are not valid UTF-8 come out as replacement characters;
  // the default handler would throw.
  std::printf("%s\n", out.dump(1, '\t', false, nlohmann::json::error_handler_t::replace).c_str());
  // Output is buffered, so a full disk or closed pipe may only show at the flush. Without this
  // check the command could return 0 with its result lost.
  return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}

int apply_one(const std::string& folder, std::string id) {
  // With no id, the first entry offered is taken and turned into its id, so the branches below and
  // the success line treat it like a typed one.
  if (id.empty()) {
    auto offered = core::list_recovery(folder, false);
    if (offered.empty()) return fail("nothing to recover in " + folder);
    id = offered.front().which == core::kRecoveryFile ? "recovery" : "discarded";
  }
  core::LoadResult r;
  if (id == "recovery")
    r = core::apply_recovery(folder, core::kRecoveryFile);
  else if (id == "discarded")
    r = core::apply_recovery(folder, core::kDiscardedFile);
  else
    r = core::restore_version(folder, id);
  if (!r) return fail(r.error);
  std::printf("restored %s into %s\n", id.c_str(), folder.c_str());
  return std::fflush(stdout) == 0 ? 0 : fail("cannot write to standard output");
}

int run(const std::vector<std::string>& args) {
  if (args.empty() || args[0].rfind("--", 0) == 0) return fail(std::string("usage: ") + kUsage, 2);
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(args[0], ec);
  // A folder counts as a chart only if it holds data.json. The error from absolute() is tested
  // first because the next call overwrites ec.
  if (ec || !std::filesystem::is_regular_file(dir / "data.json", ec))
    return fail("not a chart folder: " + args[0]);
  std::string folder = dir.lexically_normal().string();
  // main turns the echo on before calling run; it goes off here so the terminal shows only the
  // JSON or one reason.
  DebugLayer.echo_to_stderr = false;
  if (args.size() == 1 || (args.size() == 2 && args[1] == "--list")) return list(folder);
  // At least two arguments reach this line, so args[1] exists. A bare --apply passes an empty id,
  // which leaves the choice to apply_one.
  if (args[1] == "--apply" && args.size() <= 3)
    return apply_one(folder, args.size() == 3 ? args[2] : "");
  return fail(std::string("usage: ") + kUsage, 2);
}

const app::CommandRegistrar reg({"recover", kUsage,
                                 "list or put back unsaved edits and saved versions of a chart",
                                 run});

}  // namespace
