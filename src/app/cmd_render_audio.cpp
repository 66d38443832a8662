// orvalith render-audio CHART_DIR --out FILE.wav [--from T0] [--to T1] [--no-song] [--rate R]
// [--keep-pitch]: the song and every hit sound through the play screen's mixer into a WAV; no
// audio device is touched.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/command.h"
#include "app/render_args.h"
#include "core/settings.h"
#include "play/render_audio.h"
#include "play/runtime.h"

namespace {

int run(const std::vector<std::string>& args) {
  play::AudioRenderOptions o;
  app::RenderArgs r("render-audio");
  r.seconds("--from", o.from);
  r.seconds("--to", o.to);
  r.out_file(o.out, "a WAV file");
  r.flag("--no-song", [&o] { o.song = false; });
  r.value(
      "--rate",
      [&o](const std::string& v) {
        double rate = 0;
        if (!app::parse_number(v, rate) || rate < 0.1 || rate > 4) return false;
        o.rate = rate;
        return true;
      },
      "--rate wants a playback rate from 0.1 to 4, e.g. --rate 0.75");
  r.flag("--keep-pitch", [&o] { o.keep_pitch = true; });
  if (!r.read(args)) return r.bad_options;
  o.chart_dir = r.chart_dir();
  if (o.chart_dir.empty() || o.out.empty())
    return r.fail(
        "usage: render-audio CHART_DIR --out FILE.wav [--from T0] [--to T1] [--no-song] [--rate R] "
        "[--keep-pitch]");
  if (!r.chart_dir_is_folder()) return r.bad_options;

  // The saved volume and skin, read but never written.
  Option.load_file();
  play::load_saved_skin(false);
  // A line a second at most: a short chart says only where it wrote.
  auto last = std::chrono::steady_clock::now();
  o.progress = [&last](double done, double total) {
    auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::seconds(1)) return;
    last = now;
    std::fprintf(stderr, "render-audio: %.1f / %.1f s\n", done, total);
  };
  play::AudioRenderResult done = play::render_chart_audio(o);
  if (!done.ok) {
    std::fprintf(stderr, "orvalith render-audio: %s\n", done.error.c_str());
    return 1;
  }
  std::fprintf(stderr, "render-audio: wrote %s (%.2f s at %d Hz, chart %.2f to %.2f s)\n",
               o.out.c_str(), static_cast<double>(done.frames) / done.rate, done.rate, done.from,
               done.to);
  return 0;
}

const app::CommandRegistrar reg(
    {"render-audio",
     "render-audio CHART_DIR --out FILE.wav [--from T0] [--to T1] [--no-song] [--rate R] "
     "[--keep-pitch]",
     "mix the song and every hit sound into a WAV, as the play screen plays them (no device); "
     "--rate plays at another speed, --keep-pitch keeps the song's pitch there",
     run});

}  // namespace
