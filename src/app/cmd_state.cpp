// state: plays a chart folder's model without a window and prints what every line and note is
// at one moment, as JSON. Charters use it to inspect a chart; our checks drive it.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/command.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/play_scene.h"
#include "core/settings.h"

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

// Without a negative zero; null when not finite, so a broken value shows as broken.
nlohmann::json fin(double v) {
  if (!std::isfinite(v)) return nullptr;
  return v != 0 ? v : 0.0;
}

nlohmann::json snapshot(const core::PlayScene& ps) {
  using nlohmann::json;
  json lines = json::array();
  for (const auto& l : ps.lines_list) {
    const core::Color& c = l->image_color;
    lines.push_back({{"id", l->id},
                     {"x", fin(l->x)},
                     {"y", fin(l->y)},
                     {"angle", fin(l->angle)},
                     {"alpha", fin(l->alpha)},
                     {"floor_position", fin(l->floor_position)},
                     {"scale_x", fin(l->scale_x)},
                     {"scale_y", fin(l->scale_y)},
                     {"color", {fin(c.r), fin(c.g), fin(c.b), fin(c.a)}},
                     {"text", std::string(l->text_visible ? l->text : std::string_view{})},
                     {"visible", l->visible},
                     {"father", l->father},
                     {"position", {fin(l->position_x), fin(l->position_y)}}});
  }
  json notes = json::array();
  double t = Game.current_time;
  for (const auto& n : ps.notes_list) {
    bool line_visible = n->from_line_node ? n->from_line_node->visible : true;
    notes.push_back({{"line", n->from_line},
                     {"type", n->type},
                     {"start", fin(n->start_time_second)},
                     {"end", fin(n->end_time_second)},
                     {"hit", n->hited},
                     {"visible", n->visible_at(t) && line_visible},
                     {"multiple", n->is_multiple},
                     {"position_x", fin(n->position_x)},
                     {"floor_position", fin(n->floor_position)}});
  }
  return {{"time", fin(t)},
          {"combo", ps.combo},
          {"notes_num", ps.notes_num},
          {"score", ps.score_text},
          {"effects", ps.effects_started},
          {"sounds", ps.sounds_started},
          {"lines", lines},
          {"notes", notes}};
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
  std::string out = snapshot(ps).dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

const app::CommandRegistrar reg(
    {"state", kUsage, "play a chart folder's model to time T and print its state as JSON", run});

}  // namespace
