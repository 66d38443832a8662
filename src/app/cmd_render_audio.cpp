// orvalith render-audio CHART_DIR --out FILE.wav [--from T0] [--to T1] [--no-song] [--rate R]
// [--keep-pitch]: the song and every hit sound through the play screen's mixer into a WAV; no
// audio device is touched.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/command.h"
#include "core/settings.h"
#include "play/render_audio.h"
#include "play/runtime.h"

namespace {

bool number(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0' && std::isfinite(out);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "orvalith render-audio: %s\n", why.c_str());
  return 2;
}

int run(const std::vector<std::string>& args) {
  play::AudioRenderOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--from" || a == "--to") {
      double t = 0;
      if (!value(v) || !number(v, t) || t < 0)
        return fail(a + " wants seconds of chart time, e.g. " + a + " 12.5");
      (a == "--from" ? o.from : o.to) = t;
    } else if (a == "--out") {
      if (!value(o.out) || o.out.empty()) return fail("--out wants a WAV file");
    } else if (a == "--no-song") {
      o.song = false;
    } else if (a == "--rate") {
      double r = 0;
      if (!value(v) || !number(v, r) || r < 0.1 || r > 4)
        return fail("--rate wants a playback rate from 0.1 to 4, e.g. --rate 0.75");
      o.rate = r;
    } else if (a == "--keep-pitch") {
      o.keep_pitch = true;
    } else if (o.chart_dir.empty() && a.rfind("--", 0) != 0) {
      o.chart_dir = a;
    } else {
      return fail("unexpected argument '" + a + "'");
    }
  }
  if (o.chart_dir.empty() || o.out.empty())
    return fail(
        "usage: render-audio CHART_DIR --out FILE.wav [--from T0] [--to T1] [--no-song] [--rate R] "
        "[--keep-pitch]");
  std::error_code ec;
  if (!std::filesystem::is_directory(o.chart_dir, ec))
    return fail("not a chart folder: " + o.chart_dir);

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
  play::AudioRenderResult r = play::render_chart_audio(o);
  if (!r.ok) {
    std::fprintf(stderr, "orvalith render-audio: %s\n", r.error.c_str());
    return 1;
  }
  std::fprintf(stderr, "render-audio: wrote %s (%.2f s at %d Hz, chart %.2f to %.2f s)\n",
               o.out.c_str(), static_cast<double>(r.frames) / r.rate, r.rate, r.from, r.to);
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
