/*
 * Builds a large chart as JSON text in one string and writes it out with the small files that go
 * beside it. chart() emits the tempo list and then one line() after another; line() fills four
 * layers through speed() and channel(), then the extended events and the notes. All of them append
 * to the shared s_, so the order of calls is the order of the text, and callers place the commas
 * between items. Times are whole counts of quarter beats until time() turns them into triples.
 */
#pragma once
// Synthetic chart folders of a chosen size: lines with parents, every channel in several layers
// with eased events and speed ramps, extended events, notes of all kinds, several tempo pairs.
// The chart file is compact JSON (any JSON is read; saving pretty-prints it).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace bench {

// With the defaults, 1000 lines x 4 layers x 4 channels x 10 gives 160,000 channel events, besides
// 100,000 notes.
struct GenOptions {
  int lines = 1000;
  int events_per_channel = 10;  // x, y, rotate, alpha in each of 4 layers
  int ramps_per_line = 25;      // speed ramps of one beat: ~20-26 points each
  int notes_per_line = 100;
  unsigned seed = 7;
};

class ChartGen {
 public:
  // The generator is seeded here and not in chart(), so a second chart() on the same object
  // continues the random sequence and gives different values.
  explicit ChartGen(const GenOptions& o) : o_(o), rng_(o.seed) {}

  std::string chart() {
    s_.clear();
    // Room for 64 MiB up front, so that appending many small pieces doesn't keep moving the text;
    // a longer chart still grows as usual.
    s_.reserve(64u << 20);
    s_ +=
        "{\"version\":\"0.9\",\"bpm_list\":[[[0,0,1],120.0],[[64,0,1],150.0],[[200,1,2],"
        "90.5],[[320,0,1],132.0]],\"lines_list\":[";
    for (int i = 0; i < o_.lines; ++i) {
      if (i) s_ += ',';
      line(i);
    }
    s_ += "]}";
    // Moves the buffer out instead of copying it; the clear() at the top puts s_ back into a known
    // state for another call.
    return std::move(s_);
  }

  // Writes data.json, .editor and chart.json into dir; returns the chart file's size.
  std::size_t write_folder(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "data.json")
        << "{\"artist\":\"bench\",\"chart\":\"chart.json\",\"charter\":\"bench\",\"id\":\"bench\","
           "\"illustration\":\"bg.png\",\"illustrator\":\"bench\",\"level\":\"SP Lv.?\","
           "\"name\":\"bench\",\"offset\":0,\"song\":\"song.ogg\"}";
    std::ofstream(dir / ".editor")
        << "{\"editing\":0.0,\"group\":\"Default\",\"last_edit\":\"Unknow\"}";
    // The chart goes last, so data.json and .editor have had their turn before chart.json appears,
    // the file bench_chart_folder() looks for.
    std::string text = chart();
    std::ofstream(dir / "chart.json", std::ios::binary) << text;
    return text.size();
  }

 private:
  void num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    s_ += buf;
  }
  void integer(long long v) { s_ += std::to_string(v); }
  // Beat b in quarters as [w, n, 4] (reduced forms vary like real files).
  void time(int quarters) {
    // 6 quarters become [1,1,2], 7 become [1,3,4] and 8 become [2,0,1].
    int w = quarters / 4, n = quarters % 4;
    s_ += '[';
    integer(w);
    s_ += ',';
    if (n == 2) {
      s_ += "1,2]";
    } else {
      integer(n);
      s_ += n == 0 ? ",1]" : ",4]";
    }
  }
  // from and to are pasted in as raw JSON, so one function serves numbers, colour arrays and
  // strings; a string must bring its own quotes.
  void event(int a, int b, const std::string& from, const std::string& to, int ease) {
    s_ += "{\"start_time\":";
    time(a);
    s_ += ",\"end_time\":";
    time(b);
    s_ += ",\"start_value\":" + from + ",\"end_value\":" + to;
    s_ += ",\"easing_mode\":0,\"easing_value\":";
    integer(ease);
    s_ += ",\"link_group\":0}";
  }
  std::string real(double lo, double hi) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", std::uniform_real_distribution<double>(lo, hi)(rng_));
    return buf;
  }
  void channel(const char* key, int count, double lo, double hi) {
    s_ += '"';
    s_ += key;
    s_ += "\":[";
    int t = 0;
    for (int k = 0; k < count; ++k) {
      if (k) s_ += ',';
      // Lengths run from 2 to 31 quarters and the gap after an event from 0 to 2, so events in a
      // channel are in time order and never overlap.
      int len = 2 + static_cast<int>(rng_() % 30);
      event(t, t + len, real(lo, hi), real(lo, hi), 1 + static_cast<int>(rng_() % 31));
      t += len + static_cast<int>(rng_() % 3);
    }
    s_ += ']';
  }
  void speed(int layer) {
    s_ += "\"speed\":[";
    // The 5 extra events make up for the holds: with 25 ramps asked for, k runs from 0 to 29, and
    // 0, 6, 12, 18 and 24 hold, which leaves 25 ramps. Other ramp counts come out only near the
    // number asked for.
    int count = layer == 0 ? o_.ramps_per_line + 5 : 8;
    int t = 0;
    for (int k = 0; k < count; ++k) {
      if (k) s_ += ',';
      int len = 8 + static_cast<int>(rng_() % 40);
      // Ramps in layer 0 (every event but each sixth); the rest hold their speed.
      bool ramp = layer == 0 && k % 6 != 0;
      std::string a = layer == 0 ? real(5, 12) : "0.0";
      // A hold repeats the start value as its end value. Each event draws its own start, so the
      // speed may jump where two events meet.
      std::string b = ramp ? real(5, 12) : a;
      event(t, t + (ramp ? 4 : len), a, b, 1);
      t += ramp ? 4 : len;
    }
    s_ += ']';
  }
  void line(int i) {
    int parent = i % 10 == 0 ? -1 : (i % 10 == 5 ? i + 1 : i - 1);
    s_ += "{\"name\":\"line" + std::to_string(i) +
          "\",\"group\":\"Default\",\"texture\":\"line.png\","
          "\"parent\":" +
          std::to_string(parent) + ",\"order\":" + std::to_string(i % 7) +
          ",\"cover\":0,\"ui_link\":\"" + (i == 3 ? "score" : "") + "\",\"events\":[";
    for (int l = 0; l < 4; ++l) {
      if (l) s_ += ',';
      s_ += '{';
      speed(l);
      s_ += ',';
      channel("position_x", o_.events_per_channel, -700, 700);
      s_ += ',';
      channel("position_y", o_.events_per_channel, -400, 400);
      s_ += ',';
      channel("rotate", o_.events_per_channel, -360, 360);
      s_ += ',';
      channel("alpha", o_.events_per_channel, 0, 0.3);
      s_ += '}';
    }
    s_ += "],\"extended_events\":{";
    channel("scale_x", 30, 0.5, 2);
    s_ += ',';
    channel("scale_y", 30, 0.5, 2);
    s_ += ",\"color\":[";
    for (int k = 0; k < 15; ++k) {
      if (k) s_ += ',';
      // Draws a fresh colour at each call, as a JSON array of three numbers from 0 to 255.
      auto c = [&] {
        return "[" + std::to_string(rng_() % 256) + "," + std::to_string(rng_() % 256) + "," +
               std::to_string(rng_() % 256) + "]";
      };
      // Each event lasts 10 quarters and the next starts 20 after it, so k = 1 runs from beat 5 to
      // beat 7.5.
      event(k * 20, k * 20 + 10, c(), c(), 1 + static_cast<int>(rng_() % 31));
    }
    s_ += "],\"text\":[";
    for (int k = 0; k < 15; ++k) {
      if (k) s_ += ',';
      event(k * 20, k * 20 + 10, "\"\"", "\"第" + std::to_string(k) + "段 text\"", 1);
    }
    s_ += "]},\"notes\":[";
    int q = 8;
    for (int k = 0; k < o_.notes_per_line; ++k) {
      if (k) s_ += ',';
      int type = 1 + static_cast<int>(rng_() % 4);
      int start = q;
      // Only type 2 has a length, 2 to 9 quarters; the other types end where they start.
      int end = type == 2 ? q + 2 + static_cast<int>(rng_() % 8) : q;
      s_ += "{\"start_time\":";
      time(start);
      s_ += ",\"end_time\":";
      time(end);
      s_ += ",\"type\":" + std::to_string(type) + ",\"above\":" + (rng_() % 5 ? "true" : "false") +
            ",\"alpha\":1.0,\"fake\":" + (rng_() % 20 ? "false" : "true") + ",\"position_x\":";
      num(std::uniform_real_distribution<double>(-600, 600)(rng_));
      s_ += ",\"size\":1.0,\"speed\":" + std::string(rng_() % 4 ? "1.0" : "1.5") +
            ",\"visible_time\":999999.0,\"offset_y\":0.0}";
      // Counted from the note's start, not its end, so start times strictly rise but a note may
      // begin while a type 2 note still lasts.
      q += 1 + static_cast<int>(rng_() % 12);
    }
    s_ += "]}";
  }

  GenOptions o_;
  std::mt19937 rng_;
  std::string s_;
};

// The chart folder benchmarks use: ORVALITH_BENCH_CHART, or the generated chart, made once.
inline std::filesystem::path bench_chart_folder() {
  // A folder from the environment is returned as given, with no check that it holds a chart.
  if (const char* env = std::getenv("ORVALITH_BENCH_CHART")) return env;
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "orvalith_bench_chart";
  // An existing chart.json is reused whatever options made it. After a change to the generator or
  // its defaults, delete the folder, or benchmarks keep reading the old chart.
  if (!std::filesystem::exists(dir / "chart.json")) ChartGen(GenOptions{}).write_folder(dir);
  return dir;
}

}  // namespace bench
