// The library list build on a data directory of many charts: folder walk, data.json parse, sort.
// Illustrations are decoded later on the worker thread, so they are not part of this figure.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "shell/library.h"

namespace fs = std::filesystem;

namespace {

struct Library {
  fs::path root;
  explicit Library(int charts) {
    root = fs::temp_directory_path() / ("orvalith_bench_library_" + std::to_string(charts));
    fs::remove_all(root);
    std::mt19937 rng(1);
    for (int i = 0; i < charts; ++i) {
      fs::path dir = root / ("chart" + std::to_string(i));
      fs::create_directories(dir);
      std::ofstream(dir / "data.json")
          << "{\n\t\"artist\": \"作曲者" << i
          << "\",\n\t\"chart\": \"c.json\",\n\t\"charter\": \"谱师\",\n"
          << "\t\"id\": \"chart" << i
          << "\",\n\t\"illustration\": \"c.png\",\n\t\"illustrator\": \"画师\",\n"
          << "\t\"level\": \"SP Lv.?\",\n\t\"name\": \"Song " << rng() % 100000 << "\",\n"
          << "\t\"offset\": 0,\n\t\"song\": \"c.mp3\"\n}";
      std::ofstream(dir / ".editor") << "{}";
    }
  }
  ~Library() { fs::remove_all(root); }
};

void BM_LoadCharts(benchmark::State& state) {
  Library lib(static_cast<int>(state.range(0)));
  std::string dir = lib.root.string() + "/";
  for (auto _ : state) {
    auto list = shell::load_charts(dir);
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadCharts)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
