// check: the editor's error check and statistics on a chart folder, as one JSON object. The chart
// is written back (atomically, with the editor's save) only with --fix.
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/command.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/play_scene.h"
#include "core/settings.h"
#include "editor/model/error_check.h"

namespace {

// Opens a chart folder as a scene, counts its contents, runs the error check on it and prints one
// JSON object. The check also repairs the scene in memory, and that reaches the disk only when
// --fix is given and something changed. Exit codes tell callers what happened: 0 clean, 1
// findings, 2 bad usage or a chart that doesn't open, 3 a failed save.
constexpr const char* kUsage = "check CHART_DIR [--fix]";

int fail(const std::string& why, int code = 2) {
  std::fprintf(stderr, "orvalith check: %s\n", why.c_str());
  return code;
}

// Gives a beat as the array [whole, num, den], after file_time() has put it in the form used in
// files.
nlohmann::json time_json(const core::BeatTime& t) {
  core::BeatTime f = core::file_time(t);
  return {f.whole, f.num, f.den};
}

nlohmann::json statistics_json(const editor::Statistics& s) {
  return {{"notes", s.notes},
          {"fake_notes", s.fake_notes},
          {"events", s.ordinary_total()},
          {"x", s.x},
          {"y", s.y},
          {"alpha", s.alpha},
          {"rotate", s.rotate},
          {"speed", s.speed},
          {"special_events", s.special_total()},
          {"scale_x", s.scale_x},
          {"scale_y", s.scale_y},
          {"text", s.text},
          {"color", s.color},
          {"all_events", s.ordinary_total() + s.special_total()},
          {"lines", s.lines},
          {"storyboard_lines", s.storyboard_lines}};
}

int run(const std::vector<std::string>& args) {
  std::string dir;
  bool fix = false;
  for (const auto& a : args) {
    if (a == "--fix")
      fix = true;
    else if (a.rfind("--", 0) == 0 || !dir.empty())
      return fail(std::string("usage: ") + kUsage);
    else
      dir = a;
  }
  // Reached with no arguments or with --fix alone.
  if (dir.empty()) return fail(std::string("usage: ") + kUsage);
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(dir, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return fail("not a chart folder: " + dir);
  // Tidies the path as text, so "a/../b/" becomes "b/" within it. The trailing slash then goes,
  // because the save below adds its own.
  std::string path = folder.lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  Option.load_file();
  // open() takes no argument, so the folder has to be set here first.
  Path.current_chart = path;
  DebugLayer.echo_to_stderr = false;
  core::PlayScene ps;
  auto r = ps.open();
  if (!r) return fail(r.error);
  Game.current_time = ps.editor_data.value("editing", 0.0);

  // Counted before the check, which may alter the scene; without a save these are the numbers that
  // match the files.
  editor::Statistics before = editor::data_organize(ps);
  editor::CheckReport report = editor::clean_error_event(ps);
  bool written = false;
  if (fix && report.changed) {
    r = core::save_nvo(ps, path + "/");
    if (!r) return fail(r.error, 3);
    written = true;
  }
  // The statistics of the chart as it now stands on disk.
  editor::Statistics stats = written ? editor::data_organize(ps) : before;

  nlohmann::json findings = nlohmann::json::array();
  for (const auto& f : report.findings) {
    nlohmann::json j = {{"kind", f.kind}, {"severity", f.severity},      {"message", f.message},
                        {"line", f.line}, {"start", time_json(f.start)}, {"end", time_json(f.end)}};
    // A negative layer or note means the finding has none, and its keys are left out rather than
    // written as -1.
    if (f.layer >= 0) {
      j["layer"] = f.layer;
      j["channel"] = f.channel;
    }
    if (f.note >= 0) j["note"] = f.note;
    findings.push_back(std::move(j));
  }
  nlohmann::json out = {{"chart", path},
                        {"clean", report.clean()},
                        {"findings", std::move(findings)},
                        {"fixed", written},
                        {"statistics", statistics_json(stats)},
                        {"statistics_text", editor::data_organize_text(stats)}};
  std::printf("%s\n", core::dump_json(out).c_str());
  // The report dates from before the save and isn't made again, so a run that has just repaired
  // the chart can still return 1. A second run tells whether it is clean now.
  return report.clean() ? 0 : 1;
}

const app::CommandRegistrar reg({"check", kUsage,
                                 "error check and statistics of a chart folder as JSON; --fix "
                                 "writes the repaired chart",
                                 run});

}  // namespace
