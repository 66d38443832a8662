// render-video's speed: the demo chart played into an MP4 at 1280x720 and 1920x1080, 60 fps, as
// the command does it (model, drawing threads, x264 veryfast, AAC). x_real_time is chart seconds
// rendered per wall second (1 or more keeps up with the song); cores_for_real_time is the CPU
// seconds all threads spent per chart second, which says what a quiet machine needs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/paths.h"
#include "core/settings.h"
#include "platform/app_loop.h"
#include "play/runtime.h"
#include "video/render_video.h"

namespace fs = std::filesystem;

namespace {

void BM_RenderVideo(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const fs::path tmp =
      fs::temp_directory_path() / ("orvalith_bench_video_" + std::to_string(::getpid()));
  fs::create_directories(tmp);
  Path.reset();
  Path.assets_dir = std::string(ORVALITH_SOURCE_DIR) + "/assets/";
  Path.file_path = (tmp / "data").string() + "/";
  Option.reset();
  play::load_saved_skin(false);
  const std::string demo = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";
  play::register_chart_texts(demo);
  platform::App app;
  platform::AppConfig config;
  config.headless = true;
  config.width = w;
  config.height = h;
  if (!app.open(config)) {
    state.SkipWithError("no headless app");
    return;
  }
  app.frame(0);
  auto cpu_now = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  double chart = 0, wall = 0, cpu = 0;
  for (auto _ : state) {
    const double cpu0 = cpu_now();
    video::VideoOptions o;
    o.chart_dir = demo;
    o.out = (tmp / "bench.mp4").string();
    o.width = w;
    o.height = h;
    o.fps = 60;
    o.from = 10;  // the busiest stretch of the demo chart
    o.to = 30;
    const auto t0 = std::chrono::steady_clock::now();
    video::VideoRender job;
    std::string why;
    if (!job.open(o, &why) || !job.finish(&why)) {
      state.SkipWithError(why.c_str());
      break;
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu += cpu_now() - cpu0;
    chart += o.to - o.from;
  }
  state.counters["x_real_time"] = wall > 0 ? chart / wall : 0;
  // Cores busy for one second of chart: at or below the machine's free cores, it keeps up.
  state.counters["cores_for_real_time"] = chart > 0 ? cpu / chart : 0;
  state.counters["threads"] = std::thread::hardware_concurrency();
  fs::remove_all(tmp);
}
BENCHMARK(BM_RenderVideo)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
