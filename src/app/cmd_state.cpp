// state: plays a chart folder's model without a window and prints what every line and note is
// at one moment, as JSON. Charters use it to inspect a chart; our checks drive it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/command.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/play_scene.h"
#include "core/settings.h"
#include "core/state_report.h"

namespace {

constexpr const char* kUsage = "state CHART_DIR --at T [--from T0] [--fps N]";
constexpr double kMaxFrames = 2e7;

int fail(const std::string& why, int code = 1) {
  std::fprintf(stderr, "orvalith state: %s\n", why.c_str());
  return code;
}

bool parse_number(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(text, &used);
    return used == text.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

int run(const std::vector<std::string>& args) {
  std::string dir;
  double at = 0, from = 0, fps = 60;
  bool have_at = false, have_from = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](double& out) {
      if (i + 1 >= args.size()) return false;
      return parse_number(args[++i], out);
    };
    if (a == "--at") {
      if (!value(at)) return fail("--at needs a number of seconds", 2);
      have_at = true;
    } else if (a == "--from") {
      if (!value(from)) return fail("--from needs a number of seconds", 2);
      have_from = true;
    } else if (a == "--fps") {
      if (!value(fps) || fps <= 0) return fail("--fps needs a number above 0", 2);
    } else if (a.rfind("--", 0) == 0) {
      return fail("unknown option " + a + " (usage: " + kUsage + ")", 2);
    } else if (dir.empty()) {
      dir = a;
    } else {
      return fail("unexpected argument " + a, 2);
    }
  }
  if (dir.empty() || !have_at) return fail(std::string("usage: ") + kUsage, 2);
  if (!have_from) from = at;
  if (std::abs(at - from) * fps > kMaxFrames)
    return fail("too many frames: lower --fps or shorten the span", 2);
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(dir, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) return fail("not a chart folder: " + dir);
  std::string path = folder.lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  Option.load_file();
  Path.current_chart = path;
  DebugLayer.echo_to_stderr = false;  // keep stdout/stderr to the one result or reason
  core::PlayScene ps;
  auto r = ps.open();
  if (!r) return fail(r.error);

  // Played as if the song ran: effects and sounds on, the clock set frame by frame.
  auto frame = [&](double t, double dt) {
    core::Note::make_effect_sound = true;
    Game.current_time = t;
    ps.update_model(dt);
    ps.effects.clear();
    ps.sounds.clear();
  };
  double step = 1.0 / fps;
  frame(from, step);
  if (at < from) {
    frame(at, from - at);
  } else if (at > from) {
    double prev = from;
    for (long long k = 1;; ++k) {
      double t = from + static_cast<double>(k) * step;
      if (t >= at - 1e-9) break;
      frame(t, t - prev);
      prev = t;
    }
    frame(at, at - prev);
  }
  std::string out = core::state_report(ps);
  out += '\n';
  bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
  written = std::fflush(stdout) == 0 && written;
  if (!written) return fail("cannot write the result to standard output");
  // A one-shot command: tearing down a chart of a million objects costs more than it is worth.
  std::_Exit(0);
}

const app::CommandRegistrar reg(
    {"state", kUsage, "play a chart folder's model to time T and print its state as JSON", run});

}  // namespace
