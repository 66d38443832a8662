// RPE conversion speed on a big synthetic chart: ours -> RPE and RPE -> ours, each as text in,
// text out (parse, convert, dump), against a simdjson walk of the same text.
// ORVALITH_BENCH_LINES sets the number of judge lines (default 80, about 50 MB of our JSON).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdlib>
#include <random>

#include "core/chart_converter.h"

using core::ChartConverter;
using core::Json;

namespace {

// Builds the synthetic chart as a Json tree that both directions start from. Each line carries 5
// channels of 300 events and 500 notes, so the default 80 lines give 120,000 events and 40,000
// notes.
Json make_chart(int lines) {
  // The fixed seed makes the same line count give the same chart on each run. All random values
  // come from this one generator in order, so adding or removing a draw changes every value after
  // it.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> val(-900.0, 900.0);
  std::uniform_int_distribution<int> ease(1, 31);
  const char* channels[] = {"alpha", "position_x", "position_y", "rotate", "speed"};
  Json list = Json::array();
  for (int l = 0; l < lines; ++l) {
    Json layer = Json::object();
    for (const char* c : channels) {
      Json events = Json::array();
      for (int i = 0; i < 300; ++i) {
        // Alpha stays within 0 to 1 as a ramp that wraps: i = 255 gives 1.0 and i = 256 gives 0
        // again. The other channels draw from the full -900 to 900 range.
        double a = std::string(c) == "alpha" ? (i % 256) / 255.0 : val(rng);
        // Event i starts at beat i and ends half a beat later, so events in a channel never
        // overlap and a gap of half a beat follows each one.
        events.push_back({{"start_time", {i, 0, 1}},
                          {"end_time", {i, 1, 2}},
                          {"start_value", a},
                          {"end_value", a / 2},
                          {"easing_mode", 0},
                          {"easing_value", ease(rng)},
                          {"link_group", 0}});
      }
      layer[c] = std::move(events);
    }
    Json notes = Json::array();
    for (int i = 0; i < 500; ++i) {
      // Every seventh note, counting from 0, ends one beat after its start: i = 14 runs from 14
      // 2/4 to 15 2/4. The rest end where they start, and their types cycle through 1 to 4.
      notes.push_back({{"start_time", {i, i % 4, 4}},
                       {"end_time", {i + (i % 7 == 0), i % 4, 4}},
                       {"type", i % 7 == 0 ? 2 : 1 + i % 4},
                       {"above", i % 2 == 0},
                       {"alpha", 1.0},
                       {"fake", false},
                       {"position_x", val(rng)},
                       {"size", 1.0},
                       {"speed", 1.0},
                       {"visible_time", 999999.0},
                       {"offset_y", 0.0}});
    }
    // The braces around layer make a one-element array, since a line holds a list of layers; notes
    // is already an array and goes in bare.
    list.push_back({{"name", "line" + std::to_string(l)},
                    {"texture", "line.png"},
                    {"group", l % 3 ? "Default" : "G"},
                    {"ui_link", ""},
                    {"parent", -1},
                    {"order", 0},
                    {"cover", true},
                    {"events", {layer}},
                    {"notes", notes}});
  }
  // The single tempo entry is a pair of beat 0 and 120.0. A two-element list becomes an object
  // member only if its first element is a string, so this pair stays an array.
  return {{"version", "0.9"}, {"bpm_list", {{{0, 0, 1}, 120.0}}}, {"lines_list", list}};
}

struct Texts {
  std::string own, rpe;
};

// Both inputs are built once, on first use, and kept for the whole process. The benchmarks fetch
// them before their loops, which keeps the building out of the timings. The RPE text is the
// converter's own output for the same chart, so both directions work on the same content.
const Texts& texts() {
  static const Texts t = [] {
    const char* env = std::getenv("ORVALITH_BENCH_LINES");
    int lines = env ? std::atoi(env) : 80;
    Texts r;
    // A value that is not a number reads as 0, and zero or a negative count falls back to 80
    // lines.
    Json chart = make_chart(lines > 0 ? lines : 80);
    r.own = ChartConverter::dump(chart);
    r.rpe = ChartConverter::dump(
        ChartConverter::chart_nvo_to_rpe(chart, ChartConverter::info_nvo_to_rpe({}, {})));
    return r;
  }();
  return t;
}

// Must be called after the loop, when the iteration count is final. Throughput counts input bytes
// only, so a conversion and the walk of the same text can be compared directly.
void report(benchmark::State& state, const std::string& in) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
  state.counters["MB"] = static_cast<double>(in.size()) / 1e6;
}

void BM_NvoToRpe(benchmark::State& state) {
  const std::string& in = texts().own;
  for (auto _ : state) {
    core::ConversionReport rep;
    auto doc = ChartConverter::parse(in, nullptr);
    Json rpe =
        ChartConverter::chart_nvo_to_rpe(*doc, ChartConverter::info_nvo_to_rpe({}, {}), &rep);
    std::string out = ChartConverter::dump(rpe);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, in);
}

void BM_RpeToNvo(benchmark::State& state) {
  const std::string& in = texts().rpe;
  for (auto _ : state) {
    core::ConversionReport rep;
    auto doc = ChartConverter::parse(in, nullptr);
    Json own = ChartConverter::chart_rpe_to_nvo(*doc, &rep);
    std::string out = ChartConverter::dump(own);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, in);
}

// Visits every value: the floor for any reader of the same text.
size_t walk(simdjson::ondemand::value v) {
  // Counts the value itself plus everything below it, but not object keys: [1, {"a": 2}] gives 4.
  size_t n = 1;
  switch (v.type()) {
    case simdjson::ondemand::json_type::array:
      for (auto x : v.get_array()) n += walk(x.value());
      break;
    case simdjson::ondemand::json_type::object:
      for (auto f : v.get_object()) n += walk(f.value());
      break;
    case simdjson::ondemand::json_type::number:
      // On-demand parsing is lazy, so numbers and strings must be read out here; otherwise they
      // would only be skipped and the walk would look too cheap.
      benchmark::DoNotOptimize(v.get_double());
      break;
    case simdjson::ondemand::json_type::string:
      benchmark::DoNotOptimize(v.get_string());
      break;
    default:
      break;
  }
  return n;
}

void simdjson_walk(benchmark::State& state, const std::string& in) {
  // The parser needs spare bytes after the text, hence the padded copy, made once outside the
  // timing. The document can only be read forward, so each iteration starts a new one on the same
  // parser and reuses its buffers.
  simdjson::padded_string padded(in);
  simdjson::ondemand::parser parser;
  for (auto _ : state) {
    auto doc = parser.iterate(padded);
    benchmark::DoNotOptimize(walk(doc.get_value().value()));
  }
  report(state, in);
}

void BM_SimdjsonWalkNvo(benchmark::State& state) { simdjson_walk(state, texts().own); }
void BM_SimdjsonWalkRpe(benchmark::State& state) { simdjson_walk(state, texts().rpe); }

}  // namespace

BENCHMARK(BM_NvoToRpe)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimdjsonWalkNvo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RpeToNvo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SimdjsonWalkRpe)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
