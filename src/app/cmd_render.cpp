// orvalith render CHART_DIR --at T --out FILE.png [--size WxH]: the play screen at chart time T,
// drawn by the software renderer into a PNG; no display or audio device is touched.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/command.h"
#include "app/render_args.h"
#include "core/beat_time.h"
#include "core/settings.h"
#include "platform/app_loop.h"
#include "platform/run_app.h"
#include "play/play_screen.h"
#include "play/runtime.h"

namespace {

int run(const std::vector<std::string>& args) {
  std::string out;
  double at = 0;
  bool have_at = false;
  int width = 1920, height = 1080;
  app::RenderArgs r("render");
  r.value(
      "--at",
      [&](const std::string& v) {
        if (!app::parse_number(v, at)) return false;
        have_at = true;
        return true;
      },
      "--at wants seconds, e.g. --at 12.5");
  r.out_file(out, "a PNG file");
  r.size(width, height);
  if (!r.read(args)) return r.bad_options;
  const std::string dir = r.chart_dir();
  if (dir.empty() || !have_at || out.empty())
    return r.fail("usage: render CHART_DIR --at T --out FILE.png [--size WxH]");
  if (!r.chart_dir_is_folder()) return r.bad_options;

  // Reads the settings and the saved skin but writes nothing: no data folder, no demo chart copy,
  // no settings save.
  Option.load_file();
  play::load_saved_skin(false);
  play::register_chart_texts(dir);
  platform::AppConfig config;
  config.headless = true;
  config.width = width;
  config.height = height;
  platform::App app;
  std::string error;
  if (!app.open(config, &error)) return r.fail(error);

  auto clock = std::make_shared<core::ScriptedClock>();
  play::PlayAudio audio;
  audio.clock = clock;
  auto owned = std::make_unique<play::PlayScreen>(dir, audio);
  play::PlayScreen* screen = owned.get();
  if (!screen->open()) {
    std::fprintf(stderr, "orvalith render: %s\n", screen->load_error().c_str());
    return 1;
  }
  app.set_screen(std::move(owned));
  // Run the moments before T as if playing, so effects started just before are in flight.
  const double offset = screen->scene().offset / 1000.0;
  const double step = 1.0 / 60;
  const double from = std::max(0.0, at - 1.2);
  clock->is_paused = false;
  auto frame_at = [&](double t, double dt) {
    clock->pos = t + offset;
    app.frame(dt);
  };
  frame_at(from, 0);
  frame_at(from, 0);
  frame_at(from, 0);
  double t = from;
  while (t + step < at) {
    t += step;
    frame_at(t, step);
  }
  frame_at(at, std::max(0.0, at - t));
  if (!app.screenshot(out, &error)) {
    std::fprintf(stderr, "orvalith render: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

const app::CommandRegistrar reg({"render", "render CHART_DIR --at T --out FILE.png [--size WxH]",
                                 "draw the play screen at chart time T into a PNG (no display)",
                                 run});

}  // namespace
