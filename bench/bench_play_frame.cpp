// CPU of one play-screen frame: the model's update at the new clock, hit effects, and building
// the draw list (no renderer). Two charts: 5,000 notes on screen at once, and a huge chart of
// 1,000 moving lines with 100,000 notes. Plus the hit-sound timing of the demo chart rendered
// to a WAV through the real mixer (reported as counters: max and mean onset error in frames).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "chart_gen.h"
#include "core/beat_time.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/audio.h"
#include "play/mixer_audio.h"
#include "play/play_screen.h"
#include "play/skin.h"

namespace fs = std::filesystem;

namespace {

std::string t3(int quarters) {
  return "[" + std::to_string(quarters / 4) + "," + std::to_string(quarters % 4) + ",4]";
}

std::string ev(int q0, int q1, double v0, double v1, int ease) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "{\"easing_mode\":0,\"easing_value\":%d,\"start_time\":%s,\"end_time\":%s,"
                "\"start_value\":%.3f,\"end_value\":%.3f,\"link_group\":0}",
                ease, t3(q0).c_str(), t3(q1).c_str(), v0, v1);
  return buf;
}

struct ChartSpec {
  int lines;
  int notes_per_line;
  double note_speed;  // note speed factor
  int note_step_q;    // quarters between notes
  int events_per_channel;
  bool moving;
};

// A chart at 120 BPM (a quarter is 0.125 s); lines spread over the view.
void write_chart(const fs::path& dir, const ChartSpec& c) {
  fs::create_directories(dir);
  std::ofstream(dir / "data.json")
      << "{\"artist\":\"b\",\"chart\":\"chart.json\",\"charter\":\"b\",\"id\":\"b\","
         "\"illustration\":\"none.png\",\"illustrator\":\"b\",\"level\":\"1\",\"name\":\"bench\","
         "\"offset\":0,\"song\":\"song.ogg\"}";
  std::ofstream(dir / ".editor") << "{\"editing\":0.0,\"group\":\"Default\",\"last_edit\":\"x\"}";
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::string s = "{\"version\":\"0.9\",\"bpm_list\":[[[0,0,1],120.0]],\"lines_list\":[";
  const int span = std::max(1, c.notes_per_line * c.note_step_q);
  for (int l = 0; l < c.lines; ++l) {
    if (l) s += ",";
    s += "{\"group\":\"Default\",\"name\":\"l\",\"order\":" + std::to_string(l % 7) +
         ",\"parent\":-1,\"texture\":\"line.png\",\"ui_link\":\"\",\"cover\":false,";
    auto channel = [&](const char* name, double amp, double base) {
      std::string out = std::string("\"") + name + "\":[";
      const int n = c.moving ? c.events_per_channel : 1;
      const int step = std::max(1, span / n);
      for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        double a = base + amp * u(rng), b = base + amp * u(rng);
        if (!c.moving) a = b = base;
        out += ev(i * step, (i + 1) * step, a, b, 1 + (i % 28));
      }
      return out + "]";
    };
    const double y = c.lines > 1 ? -450 + 900.0 * l / (c.lines - 1) : 0;
    s += "\"events\":[{" + channel("position_x", 300, 0) + "," + channel("position_y", 40, y) +
         "," + channel("rotate", 30, 0) + "," + channel("alpha", 0, 1) + ",\"speed\":[" +
         ev(0, span + 64, 10, 10, 1) + "]}],\"notes\":[";
    for (int i = 0; i < c.notes_per_line; ++i) {
      if (i) s += ",";
      const int q = 4 + i * c.note_step_q;
      const int type = 1 + (i % 4);
      const int end = type == 2 ? q + 4 : q;
      char buf[300];
      std::snprintf(buf, sizeof buf,
                    "{\"above\":%s,\"alpha\":1.0,\"fake\":false,\"offset_y\":0.0,\"size\":1.0,"
                    "\"speed\":%.4f,\"visible_time\":999999.0,\"type\":%d,\"position_x\":%.1f,"
                    "\"start_time\":%s,\"end_time\":%s}",
                    i % 2 ? "true" : "false", c.note_speed, type, 800 * u(rng), t3(q).c_str(),
                    t3(end).c_str());
      s += buf;
    }
    s += "]}";
  }
  s += "]}";
  std::ofstream(dir / "chart.json", std::ios::binary) << s;
}

void setup_globals() {
  static bool done = false;
  if (done) return;
  done = true;
  Skins.current_res_pack = Skins.default_pack();
  Skins.reload_skins(play::platform_media());
}

struct Bench {
  fs::path dir;
  std::shared_ptr<core::ScriptedClock> clock = std::make_shared<core::ScriptedClock>();
  std::unique_ptr<play::PlayScreen> screen;
  double length = 0;
};

Bench& bench_for(const char* name, const ChartSpec& spec) {
  static std::map<std::string, Bench> all;
  auto it = all.find(name);
  if (it != all.end()) return it->second;
  setup_globals();
  Bench& b = all[name];
  b.dir = fs::temp_directory_path() / (std::string("orvalith_bench_") + name);
  fs::remove_all(b.dir);
  write_chart(b.dir, spec);
  play::PlayAudio a;
  a.clock = b.clock;
  b.screen = std::make_unique<play::PlayScreen>(b.dir.string(), a);
  if (!b.screen->open()) std::fprintf(stderr, "bench chart: %s\n", b.screen->load_error().c_str());
  b.length = (4 + spec.notes_per_line * spec.note_step_q) * 0.125;
  return b;
}

void run_frames(benchmark::State& state, Bench& b) {
  double t = 0;
  size_t sprites = 0;
  for (auto _ : state) {
    t += 1.0 / 60;
    if (t > b.length) t = 0;  // loops like the song: notes become unhit again
    b.clock->pos = t;
    b.screen->process(1.0 / 60);
    sprites += b.screen->draw_list().sprites.size();
    benchmark::DoNotOptimize(b.screen->draw_list().sprites.data());
  }
  state.counters["sprites"] = benchmark::Counter(double(sprites) / state.iterations());
}

void BM_FrameOnScreen5000(benchmark::State& state) {
  // 10 lines of 500 slow notes: all of them between the lines and the view's edges.
  Bench& b = bench_for("onscreen", {10, 500, 0.004, 1, 1, false});
  b.screen->scene().view_size_changed(1.78);
  run_frames(state, b);
}

void BM_FrameHugeChart(benchmark::State& state) {
  Bench& b = bench_for("huge", {1000, 100, 1.0, 6, 50, true});
  run_frames(state, b);
}

// The shared synthetic chart (bench/chart_gen.h): 1,000 lines with parents, every channel in
// four layers, speed ramps, extended events, 100,000 notes, four tempos.
void BM_FrameGeneratedChart(benchmark::State& state) {
  static Bench* b = [] {
    setup_globals();
    auto* x = new Bench;
    x->dir = fs::temp_directory_path() / "orvalith_bench_gen";
    fs::remove_all(x->dir);
    bench::ChartGen gen{bench::GenOptions{}};
    gen.write_folder(x->dir);
    play::PlayAudio a;
    a.clock = x->clock;
    x->screen = std::make_unique<play::PlayScreen>(x->dir.string(), a);
    if (!x->screen->open())
      std::fprintf(stderr, "generated chart: %s\n", x->screen->load_error().c_str());
    x->length = 0;
    for (const auto& n : x->screen->scene().notes_list)
      x->length = std::max(x->length, n->end_time_second);
    return x;
  }();
  run_frames(state, *b);
}

// The same frame split: the model alone, then the draw list alone.
void BM_HugeModelOnly(benchmark::State& state) {
  Bench& b = bench_for("huge", {1000, 100, 1.0, 6, 50, true});
  double t = 0;
  for (auto _ : state) {
    t += 1.0 / 60;
    if (t > b.length) t = 0;
    b.clock->pos = t;
    b.screen->scene().process(1.0 / 60);
    b.screen->scene().effects.clear();
    b.screen->scene().sounds.clear();
  }
}

void BM_HugeDrawListOnly(benchmark::State& state) {
  Bench& b = bench_for("huge", {1000, 100, 1.0, 6, 50, true});
  b.clock->pos = b.length / 2;
  b.screen->process(1.0 / 60);
  for (auto _ : state) {
    b.screen->build_draw_list();
    benchmark::DoNotOptimize(b.screen->draw_list().sprites.data());
  }
}

// The demo chart through the real mixer into a WAV, 800 frames (one 60 fps frame) per step,
// song muted and every hit sound replaced by a 2 ms click so its onset is exact. Counters: the
// worst and mean distance in frames from each note time to the click that starts nearest to it.
void BM_HitSoundTiming(benchmark::State& state) {
  setup_globals();
  const std::string demo = Path.assets_dir + "charts/testchart";
  const std::string out = (fs::temp_directory_path() / "orvalith_bench_hits.wav").string();
  std::vector<long> want, got;
  for (auto _ : state) {
    auto click = std::make_shared<play::SoundClip>();
    click->data = platform::make_tone(3000, 0.002, 48000, 0.8, 0.0);
    std::array<play::SoundRef, 5> saved = Skins.sounds;
    for (int k = 1; k <= 4; ++k) Skins.sounds[k] = click;
    platform::Mixer mixer(48000);
    mixer.set_song_volume(0);
    platform::WavRenderer wav(mixer, 800);
    if (!wav.open(out)) {
      state.SkipWithError("cannot write the WAV");
      break;
    }
    play::PlayAudio a;
    a.clock = std::make_shared<play::MixerClock>(mixer);
    a.play_sound = [&](const play::SoundClip& c, double v, double at) {
      play::play_clip_at(mixer, c, v, at);
    };
    play::PlayScreen screen(demo, a);
    if (!screen.open()) {
      state.SkipWithError(screen.load_error().c_str());
      break;
    }
    const double len = a.clock->length();
    const double offset = screen.scene().offset / 1000;
    for (long f = 0; (f + 2) * 800 < len * 48000; ++f) {
      wav.step();
      screen.process(1.0 / 60);
    }
    wav.close();
    Skins.sounds = saved;
    want.clear();
    for (const auto& n : screen.scene().notes_list)
      if (!n->fake && n->start_time_second + offset < len - 0.1)
        want.push_back(std::lround((n->start_time_second + offset) * 48000));
  }
  auto d = platform::load_sound(out);
  if (!d) return;
  long quiet = 200;
  for (size_t i = 0; i < d->frames(); ++i) {
    if (std::abs(d->samples[2 * i]) > 0.02f) {
      if (quiet >= 200) got.push_back(long(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  double worst = 0, sum = 0;
  for (long w : want) {
    auto it = std::lower_bound(got.begin(), got.end(), w);
    long best = 1L << 40;
    if (it != got.end()) best = std::min(best, std::abs(*it - w));
    if (it != got.begin()) best = std::min(best, std::abs(*(it - 1) - w));
    worst = std::max(worst, double(best));
    sum += double(best);
  }
  state.counters["notes"] = double(want.size());
  state.counters["onsets"] = double(got.size());
  state.counters["max_err_frames"] = worst;
  state.counters["mean_err_frames"] = want.empty() ? 0 : sum / want.size();
  fs::remove(out);
}

}  // namespace

BENCHMARK(BM_FrameOnScreen5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameHugeChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameGeneratedChart)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HugeModelOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HugeDrawListOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HitSoundTiming)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
