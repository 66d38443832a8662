// The chart model on a big synthetic chart (1,000 lines, ~1,000,000 events with speed points,
// 100,000 notes): open against a plain simdjson on-demand walk of the same bytes, one steady
// frame at six points of play and a seek across the chart (median and 90th percentile of single
// frames), save against jq, and the memory the opened chart holds.
// Set ORVALITH_BENCH_CHART to a chart folder to use another chart.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "chart_gen.h"
#include "core/chart_file.h"
#include "core/file_io.h"
#include "core/play_scene.h"
#include "json_walk.h"

// Counts allocations while `counting` is set, to show the frame path allocates nothing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<bool> counting{false};
static std::atomic<long long> allocations{0};
void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

const fs::path& chart_dir() {
  static fs::path dir = [] {
    if (const char* env = std::getenv("ORVALITH_BENCH_CHART")) return fs::path(env);
    fs::path d = fs::temp_directory_path() / "orvalith_bench_chart";
    bench::ChartGen(bench::GenOptions{}).write_folder(d);
    return d;
  }();
  return dir;
}
std::string chart_file() { return (chart_dir() / "chart.json").string(); }

// Read + on-demand walk touching every value.
double simdjson_walk_ms() {
  auto t0 = Clock::now();
  simdjson::padded_string text = simdjson::padded_string::load(chart_file()).value();
  static simdjson::ondemand::parser parser;
  auto doc = parser.iterate(text).value();
  double s = bench::walk(doc.get_value().value());
  benchmark::DoNotOptimize(s);
  return ms_since(t0);
}

std::unique_ptr<core::PlayScene> open_chart() {
  auto ps = std::make_unique<core::PlayScene>();
  auto r = ps->load_chart_file(chart_file());
  if (!r) {
    std::fprintf(stderr, "bench: %s\n", r.error.c_str());
    std::exit(1);
  }
  return ps;
}

core::PlayScene& shared_scene() {
  static std::unique_ptr<core::PlayScene> ps = open_chart();
  Game.PS = ps.get();
  return *ps;
}

double chart_end(const core::PlayScene& ps) {
  double end = 0;
  for (auto& n : ps.notes_list) end = std::max(end, n->end_time_second);
  return end;
}

void BM_Open(benchmark::State& state) {
  double open_total = 0, walk_total = 0;
  for (auto _ : state) {
    double w = simdjson_walk_ms();
    auto t0 = Clock::now();
    auto ps = open_chart();
    double o = ms_since(t0);
    state.SetIterationTime(o / 1000);
    state.PauseTiming();
    ps.reset();
    state.ResumeTiming();
    open_total += o;
    walk_total += w;
  }
  state.counters["open_ms"] = open_total / state.iterations();
  state.counters["walk_ms"] = walk_total / state.iterations();
  state.counters["ratio"] = open_total / walk_total;
}
BENCHMARK(BM_Open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Median and 90th percentile of per-frame times, in microseconds, as counters.
void report_spread(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) {
    return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p90_us"] = at(0.9);
}

// Steady playback from t0 (ms): one frame of 1/60 s of the whole model per iteration, for ten
// seconds of chart, then from t0 again; the lines shared out as the machine suits (-1) or all
// on the frame's own thread (0).
void frame(benchmark::State& state, int helpers) {
  auto& ps = shared_scene();
  ps.set_frame_helpers(helpers);
  double t0 = state.range(0) / 1000.0;
  Game.current_time = t0;
  ps.update_model(1.0 / 60);
  long long frames = 0;
  allocations = 0;
  std::vector<double> us;
  us.reserve(1 << 20);
  for (auto _ : state) {
    Game.current_time += 1.0 / 60;
    if (Game.current_time > t0 + 10) {
      state.PauseTiming();
      Game.current_time = t0;
      counting = false;
      ps.update_model(1.0 / 60);
      state.ResumeTiming();
    }
    auto f0 = Clock::now();
    counting = true;
    ps.update_model(1.0 / 60);
    counting = false;
    if (us.size() < us.capacity()) us.push_back(ms_since(f0) * 1000);
    // The play screen drains these every frame.
    ps.effects.clear();
    ps.sounds.clear();
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
  state.counters["chart_s"] = chart_end(ps);
  report_spread(state, us);
}
void BM_Frame(benchmark::State& state) { frame(state, -1); }
void BM_FrameOneThread(benchmark::State& state) { frame(state, 0); }
// The six points of play: the start, early, middle, late, near the end and past it.
BENCHMARK(BM_Frame)->Arg(0)->Arg(5000)->Arg(20000)->Arg(35000)->Arg(65000)->Arg(200000)->Unit(
    benchmark::kMicrosecond);
BENCHMARK(BM_FrameOneThread)
    ->Arg(0)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(35000)
    ->Arg(65000)
    ->Arg(200000)
    ->Unit(benchmark::kMicrosecond);

// One frame that jumps from the start to past the end (0) or back (1).
void BM_Seek(benchmark::State& state) {
  auto& ps = shared_scene();
  ps.set_frame_helpers(-1);  // as playing does; the one-thread frame case may have run before
  double end = chart_end(ps) + 1;
  bool forward = state.range(0) == 0;
  std::vector<double> us;
  for (auto _ : state) {
    state.PauseTiming();
    Game.current_time = forward ? 0 : end;
    ps.update_model(1.0 / 60);
    ps.effects.clear();
    ps.sounds.clear();
    state.ResumeTiming();
    auto f0 = Clock::now();
    Game.current_time = forward ? end : 0;
    ps.update_model(1.0 / 60);
    us.push_back(ms_since(f0) * 1000);
  }
  report_spread(state, us);
}
BENCHMARK(BM_Seek)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The lines' part of the same seek on one thread (every line placed at the new clock, no
// notes): what a seek would cost its lines without threads.
void BM_SeekLines(benchmark::State& state) {
  auto& ps = shared_scene();
  double end = chart_end(ps) + 1;
  bool forward = state.range(0) == 0;
  std::vector<double> us;
  auto lines_at = [&](double t) {
    for (auto& line : ps.lines_list) line->update(t, ps.k());
  };
  for (auto _ : state) {
    state.PauseTiming();
    lines_at(forward ? 0 : end);
    state.ResumeTiming();
    auto f0 = Clock::now();
    lines_at(forward ? end : 0);
    us.push_back(ms_since(f0) * 1000);
  }
  report_spread(state, us);
}
BENCHMARK(BM_SeekLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  auto& ps = shared_scene();
  fs::path out = fs::temp_directory_path() / "orvalith_bench_save";
  fs::create_directories(out);
  double jq_ms = 0;
  {
    std::string cmd = "jq -S --tab . '" + chart_file() + "' > '" + (out / "jq.json").string() + "'";
    auto t0 = Clock::now();
    int rc = std::system(cmd.c_str());
    jq_ms = ms_since(t0);
    if (rc != 0) jq_ms = 0;
  }
  double save_total = 0, text_total = 0;
  const std::string folder = out.string() + "/";
  for (auto _ : state) {
    // The text alone, then the editor's save: the three files, the chart text streamed to disk
    // on the writer threads and flushed.
    auto t0 = Clock::now();
    std::string text = core::write_chart_text(ps);
    text_total += ms_since(t0);
    benchmark::DoNotOptimize(text.data());
    text = {};
    t0 = Clock::now();
    auto r = core::save_nvo(ps, folder, nlohmann::json::object());
    save_total += ms_since(t0);
    if (!r) {
      state.SkipWithError(r.error.c_str());
      break;
    }
  }
  double save_ms = save_total / state.iterations();
  state.counters["save_ms"] = save_ms;
  state.counters["text_ms"] = text_total / state.iterations();
  state.counters["jq_ms"] = jq_ms;
  state.counters["jq_over_save"] = save_ms > 0 ? jq_ms / save_ms : 0;
  state.counters["out_MB"] = static_cast<double>(fs::file_size(out / "chart.json")) / 1e6;
  fs::remove_all(out);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);

long long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string k;
  long long v = 0;
  while (in >> k) {
    if (k == key) {
      in >> v;
      return v;
    }
    std::getline(in, k);
  }
  return 0;
}

void report_memory() {
  double file_mb = static_cast<double>(fs::file_size(chart_file())) / 1e6;
  long long rss0 = status_kb("VmRSS:");
  auto ps = open_chart();
  long long peak = status_kb("VmHWM:");
  long long rss1 = status_kb("VmRSS:");
  std::size_t events = 0, points = 0;
  for (auto& l : ps->lines_list) {
    for (auto& layer : l->event_layers)
      for (auto& ch : layer->channels())
        (ch.type == core::Channel::speed ? points : events) += ch.size();
    for (auto& ch : l->extended->channels()) events += ch.list.size();
  }
  std::printf(
      "chart: %.1f MB, %zu lines, %zu events + %zu speed points = %zu, %zu notes\n"
      "memory: opened chart holds %.0f MB (%.1f x the file); process peak while opening %.0f MB\n",
      file_mb, ps->lines_list.size(), events, points, events + points, ps->notes_list.size(),
      (rss1 - rss0) / 1024.0, (rss1 - rss0) / 1024.0 / file_mb, peak / 1024.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  report_memory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
