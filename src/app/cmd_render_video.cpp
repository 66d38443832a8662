// orvalith render-video CHART_DIR --out FILE.mp4 [--size WxH] [--fps N] [--from T0] [--to T1]
// [--crf Q] [--no-song]: the play screen frame by frame with its sound into an H.264/AAC MP4;
// no display or audio device is touched.
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/command.h"
#include "app/render_args.h"
#include "core/messages.h"
#include "core/settings.h"
#include "platform/app_loop.h"
#include "platform/fonts.h"
#include "platform/run_app.h"
#include "play/runtime.h"
#include "video/render_video.h"

namespace {

std::atomic<bool> g_interrupted{false};

std::string clock_text(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

int run(const std::vector<std::string>& args) {
  video::VideoOptions o;
  app::RenderArgs r("render-video");
  r.seconds("--from", o.from);
  r.seconds("--to", o.to);
  r.out_file(o.out, "an MP4 file");
  r.size(o.width, o.height);
  r.value(
      "--fps", [&o](const std::string& v) { return app::parse_whole(v, 1, 240, o.fps); },
      "--fps wants frames a second, 1 to 240");
  r.value(
      "--crf", [&o](const std::string& v) { return app::parse_whole(v, 0, 51, o.crf); },
      "--crf wants a quality from 0 (lossless) to 51 (worst); 20 by default");
  r.flag("--no-song", [&o] { o.song = false; });
  if (!r.read(args)) return r.bad_options;
  o.chart_dir = r.chart_dir();
  if (o.chart_dir.empty() || o.out.empty())
    return r.fail(
        "usage: render-video CHART_DIR --out FILE.mp4 [--size WxH] [--fps N] [--from T0] "
        "[--to T1] [--crf Q] [--no-song]");
  if (o.to >= 0 && o.to <= o.from) return r.fail("--to must come after --from");
  if (!r.chart_dir_is_folder()) return r.bad_options;

  // The saved settings and skin, read but never written.
  Option.load_file();
  play::load_saved_skin(false);
  play::register_chart_texts(o.chart_dir);
  // A headless loop only for the font atlas (the frames have a picture of their own), opened at
  // the video's size so the texts are rasterised as `render` does at that size.
  platform::AppConfig config;
  config.headless = true;
  config.width = o.width;
  config.height = o.height;
  platform::App app;
  std::string error;
  if (!app.open(config, &error)) return r.fail(error);
  app.frame(0);

  video::VideoRender job;
  // The chart's own messages wait: a refusal is said once, in the command's line.
  const std::uint64_t seen = DebugLayer.all.empty() ? 0 : DebugLayer.all.front().serial;
  DebugLayer.echo_to_stderr = false;
  const bool opened = job.open(o, &error);
  DebugLayer.echo_to_stderr = true;
  if (!opened) {
    std::fprintf(stderr, "orvalith render-video: %s\n", error.c_str());
    return 1;
  }
  for (auto it = DebugLayer.all.rbegin(); it != DebugLayer.all.rend(); ++it)
    if (it->serial > seen)
      std::fprintf(stderr, "render-video: %s%s\n",
                   it->type.empty() ? "" : (it->type + ": ").c_str(), it->text.c_str());
  g_interrupted = false;
  auto old_int = std::signal(SIGINT, [](int) { g_interrupted = true; });
  auto old_term = std::signal(SIGTERM, [](int) { g_interrupted = true; });
  auto last = std::chrono::steady_clock::now();
  const double span = job.to() - job.from();
  while (!job.all_drawn()) {
    if (platform::fonts::atlas_dirty()) app.frame(0);  // a chart text wanted new glyphs
    if (!job.step(0.25, true)) break;
    if (g_interrupted) break;
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::seconds(1)) continue;
    last = now;
    video::VideoProgress p = job.progress();
    const double done = span * double(p.drawn) / double(p.total);
    std::fprintf(stderr,
                 "render-video: %.1f / %.1f s (%lld/%lld frames, %.2fx real time), %s left\n", done,
                 span, static_cast<long long>(p.drawn), static_cast<long long>(p.total),
                 p.elapsed > 0 ? done / p.elapsed : 0.0, clock_text(p.remaining).c_str());
  }
  std::signal(SIGINT, old_int);
  std::signal(SIGTERM, old_term);
  if (g_interrupted) {
    job.cancel();
    std::fprintf(stderr, "orvalith render-video: interrupted; %s was not written\n", o.out.c_str());
    return 130;
  }
  if (!job.finish(&error)) {
    std::fprintf(stderr, "orvalith render-video: %s\n", error.c_str());
    return 1;
  }
  video::VideoProgress p = job.progress();
  std::fprintf(stderr,
               "render-video: wrote %s (%dx%d, %d fps, %lld frames, chart %.2f to %.2f s, %s, "
               "%.2fx real time)\n",
               o.out.c_str(), o.width, o.height, o.fps, static_cast<long long>(p.total), job.from(),
               job.to(), job.encoder_name().c_str(), p.elapsed > 0 ? span / p.elapsed : 0.0);
  return 0;
}

const app::CommandRegistrar reg(
    {"render-video",
     "render-video CHART_DIR --out FILE.mp4 [--size WxH] [--fps N] [--from T0] [--to T1] "
     "[--crf Q] [--no-song]",
     "play the chart into an H.264/AAC MP4, every frame at its chart time (no display)", run});

}  // namespace
