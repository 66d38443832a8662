#include "core/chart_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../../bench/chart_gen.h"
#include "core/file_io.h"
#include "core/paths.h"
#include "core/state_report.h"
#include "model_fixture.h"
#include "support/full_disk.h"

using namespace core;
using fixture::chart;
using fixture::ev;
using fixture::line;
using fixture::ModelTest;
using fixture::note;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

struct Files : ModelTest {
  fs::path dir;
  void SetUp() override {
    ModelTest::SetUp();
    dir = fs::temp_directory_path() /
          ("orvalith_files_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    ModelTest::TearDown();
  }
  std::string folder() const { return dir.string() + "/"; }
  std::string read(const std::string& name) const { return *read_file(folder() + name); }
};

long dead_pid() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Every kind of content the writer must get right.
json rich_chart() {
  json l0 = line({{"alpha", {ev(0, 1, 0, 1, 24)}},
                  {"position_x", {ev(0, 2, -100.5, 12.25)}},
                  {"rotate", {ev(1, 2, 0, 360)}},
                  {"speed", {ev(0, 1, 10, 20), ev(2, 3, 5, 5)}}},
                 {{"extended_events",
                   {{"color", {ev(0, 1, {255, 128, 0}, {0, 10, 255})}},
                    {"text", {ev(0, 1, "", "引号\"\\\n\ttab\u0001")}},
                    {"scale_x", {ev(0, 1, 1, 2)}}}},
                  {"notes", {note(1, 1, 1), note(2, 1.5, 3, false, 2.5), note(4, 2, 2)}}});
  l0["notes"][0]["position_x"] = 12.3456;
  l0["notes"][1]["position_x"] = -0.0004;
  l0["bpm_factor"] = 1.0;
  json bez = ev(0, 1, 0, 1);
  bez["easing_mode"] = 1;
  bez["easing_value"] = {0.25, 0.1, 0.25, 1.0};
  json formula = ev(1, 2, 0, 5);
  formula["easing_mode"] = 2;
  formula["easing_value"] = "sin(x*_pi/2)";
  l0["events"][0]["position_y"] = {bez, formula};
  // Numbers at the edges of the plain and exponent forms.
  json odd = json::array();
  double values[] = {1e14, 1e15, 1e20, 1e-5, 1e-4, -0.0, 0.1 + 0.2, 123456789.123, -5.0, 2.5e-7};
  for (std::size_t i = 0; i + 1 < std::size(values); i += 2)
    odd.push_back(ev(static_cast<double>(i), i + 1.0, values[i], values[i + 1]));
  l0["events"][0]["rotate"] = odd;
  json l1 = line();
  l1["parent"] = 0;
  l1["cover"] = 1;
  l1["ui_link"] = "combo";
  l1["name"] = "第二条";
  return chart({l0, l1}, {{{0, 0, 1}, 120.0}, {{4, 1, 2}, 187.5}});
}

}  // namespace

TEST_F(Files, StreamingWriterMatchesNlohmannDump) {
  PlayScene ps;
  ASSERT_TRUE(ps.load_chart(rich_chart()));
  EXPECT_EQ(write_chart_text(ps), dump_json(ps.to_chart_json()));
  PlayScene empty;
  ASSERT_TRUE(empty.load_chart(chart(json::array())));
  EXPECT_EQ(write_chart_text(empty), dump_json(empty.to_chart_json()));
}

TEST_F(Files, SaveWritesAllThreeAndReloadsToTheSameBytes) {
  PlayScene ps;
  ps.info = data_template();
  ps.info["extra_key"] = {{"kept", true}};
  ps.editor_data = {{"editing", 1.0}, {"last_edit", "x"}, {"group", "Mine"}};
  ASSERT_TRUE(ps.load_chart(rich_chart()));
  Game.current_time = 12.5;
  ASSERT_TRUE(save_nvo(ps, folder()));
  std::string first = read("chart.json");

  json saved = json::parse(first);
  json info = json::parse(read("data.json"));
  json editor = json::parse(read(".editor"));
  EXPECT_EQ(info["extra_key"]["kept"], true);
  EXPECT_EQ(editor["editing"], 12.5);
  EXPECT_EQ(editor["group"], "Mine");
  EXPECT_EQ(editor["last_edit"].get<std::string>().size(), 19u);
  EXPECT_EQ(read("data.json"), dump_json(info));  // sorted keys, a tab per level

  const json& l0 = saved["lines_list"][0];
  EXPECT_FALSE(l0.contains("bpm_factor"));
  EXPECT_FALSE(l0.contains("layers"));
  EXPECT_EQ(l0["events"].size(), 4u);
  EXPECT_EQ(l0["extended_events"].size(), 3u);
  EXPECT_EQ(l0["extended_events"]["color"][0]["start_value"], (json{255, 128, 0}));
  auto& notes = l0["notes"];
  bool saw_floor = false, saw_negative = false;
  for (auto& n : notes) {
    saw_floor |= n["position_x"] == 12.345;
    saw_negative |= n["position_x"] == -0.001;
  }
  EXPECT_TRUE(saw_floor && saw_negative);
  EXPECT_TRUE(saved["lines_list"][1]["cover"].is_boolean());
  EXPECT_EQ(saved["version"], "0.9");

  // Reload and save again: same bytes.
  PlayScene again;
  again.info = ps.info;
  auto r = again.load_chart_file(folder() + "chart.json");
  ASSERT_TRUE(r) << r.error;
  ASSERT_TRUE(save_nvo(again, folder()));
  EXPECT_EQ(read("chart.json"), first);
}

TEST_F(Files, AFailedSaveKeepsEveryOldFile) {
  PlayScene ps;
  ps.info = data_template();
  ps.info["chart"] = "chart.json";
  ASSERT_TRUE(ps.load_chart(rich_chart()));
  ASSERT_TRUE(save_nvo(ps, folder()));
  const std::string chart = read("chart.json"), info = read("data.json"), editor = read(".editor");
  // What a save killed part-way left: removed by the next save, other files kept.
  const std::string dead = std::to_string(dead_pid());
  for (std::string n : {std::string("chart.json.tmp123"), ".orvtmp-" + dead + "-abcdef"})
    std::ofstream(folder() + n) << "partial";
  std::ofstream(folder() + "notes.tmp") << "mine";

  // A new chart and a data.json too big for the disk: the chart file alone would fit.
  PlayScene other;
  other.info = ps.info;
  other.info["name"] = std::string(256 * 1024, 'n');
  ASSERT_TRUE(other.load_chart(new_chart_template()));
  const size_t room = write_chart_text(other).size() + 4096;
  ASSERT_NE(write_chart_text(other), chart);
  {
    FullDiskAfter full(room);
    auto r = save_nvo(other, folder());
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("data.json"), std::string::npos) << r.error;
  }
  EXPECT_EQ(read("chart.json"), chart);
  EXPECT_EQ(read("data.json"), info);
  EXPECT_EQ(read(".editor"), editor);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".editor", "chart.json", "data.json", "notes.tmp"}));

  ASSERT_TRUE(save_nvo(other, folder()));
  EXPECT_EQ(read("chart.json"), write_chart_text(other));
}

TEST_F(Files, NotesThatStartTogetherKeepTheirOrderAcrossResaves) {
  // The line's first notes: two drags at the same beat on each side; then a tap and a hold.
  json a = note(4, 5.625, 5.625), b = note(4, 5.625, 5.625), c = note(1, 8, 8);
  a["position_x"] = 273.066;
  b["position_x"] = -273.066;
  json l = line({}, {{"notes", {a, b, c, note(2, 5.625, 7)}}});
  PlayScene ps;
  ps.info = data_template();
  ps.info["chart"] = "chart.json";
  ASSERT_TRUE(ps.load_chart(chart({l})));
  ASSERT_TRUE(save_nvo(ps, folder()));
  std::string first = read("chart.json");
  json saved = json::parse(first)["lines_list"][0]["notes"];
  EXPECT_EQ(saved[0]["position_x"], 273.066);
  EXPECT_EQ(saved[1]["position_x"], -273.066);
  for (int round = 0; round < 2; ++round) {
    PlayScene again;
    again.info = ps.info;
    ASSERT_TRUE(again.load_chart_file(folder() + "chart.json"));
    ASSERT_TRUE(save_nvo(again, folder()));
    EXPECT_EQ(read("chart.json"), first) << "resave " << round;
  }
}

TEST_F(Files, KeyOrderOfALineRecordDoesNotMatter) {
  // "layers" first, then "extended_events", then the newer "events" that replaces the layers.
  json rest = line();
  rest.erase("events");
  std::string rec =
      "{\"layers\":" + json::array({{{"position_x", {ev(0, 1, 7, 7)}}}}).dump() +
      ",\"extended_events\":" +
      json({{"scale_x", {ev(0, 1, 2, 2)}}, {"color", {ev(0, 1, {255, 0, 0}, {255, 0, 0})}}})
          .dump() +
      ",\"events\":" +
      json::array({{{"position_x", {ev(0, 1, 3, 3)}}, {"speed", {ev(0, 1, 10, 10)}}}}).dump() +
      "," + rest.dump().substr(1);
  std::string c = "{\"bpm_list\":[[[0,0,1],60.0]],\"lines_list\":[" + rec + "]}";
  PlayScene ps;
  auto r = ps.load_chart_text(c, "chart.json");
  ASSERT_TRUE(r) << r.error;
  const JudgeLine& l = *ps.lines_list[0];
  EXPECT_EQ(l.event_layers[0]->channel(Channel::x)->list.at(0)->start_value, 3.0);
  ASSERT_EQ(l.extended->channel(Channel::scale_x)->list.size(), 1u);
  ASSERT_EQ(l.extended->channel(Channel::color)->list.size(), 1u);
  EXPECT_EQ(l.default_color, Color{});  // a coloured line is tinted by its events, not gold
  json saved = json::parse(write_chart_text(ps))["lines_list"][0];
  EXPECT_EQ(saved["extended_events"]["scale_x"][0]["start_value"], 2.0);
  EXPECT_EQ(saved["extended_events"]["color"][0]["end_value"], (json{255, 0, 0}));
}

TEST_F(Files, OmissionsAndRenumbering) {
  // Layer 0 lost its events, layer 1 keeps some: it is written as the first layer.
  json l = line({{"alpha", {ev(0, 1, 0, 1)}}});
  l["events"].push_back({{"rotate", {ev(0, 1, 0, 90)}}});
  l["events"].push_back({{"rotate", {ev(0, 1, 0, 90)}}});
  l["events"].push_back({{"rotate", {ev(0, 1, 0, 90)}}});
  PlayScene ps;
  ASSERT_TRUE(ps.load_chart(chart({l})));
  auto& layer0 = *ps.lines_list[0]->event_layers[0];
  for (Channel c : {Channel::alpha, Channel::undivided_speed})
    while (!layer0.channel(c)->list.empty()) layer0.remove_event(layer0.channel(c)->list[0]);
  auto& layer2 = *ps.lines_list[0]->event_layers[2];
  layer2.remove_event(layer2.channel(Channel::rotate)->list[0]);
  json rec = json::parse(write_chart_text(ps))["lines_list"][0];
  ASSERT_EQ(rec["events"].size(), 2u);
  EXPECT_TRUE(rec["events"][0].contains("rotate"));
  EXPECT_FALSE(rec.contains("notes"));
  EXPECT_FALSE(rec.contains("extended_events"));
  // With no layer events at all, "events" goes too.
  for (auto& layer : ps.lines_list[0]->event_layers)
    for (Channel c : EventLayer::types_list)
      while (!layer->channel(c)->list.empty()) layer->remove_event(layer->channel(c)->list[0]);
  rec = json::parse(write_chart_text(ps))["lines_list"][0];
  EXPECT_FALSE(rec.contains("events"));
  EXPECT_EQ(write_chart_text(ps), dump_json(ps.to_chart_json()));
}

TEST_F(Files, LegacyRecordsAndTimesAreNormalised) {
  json c = new_chart_template();
  c["lines_list"][0]["notes"] = {note(1, 1, 1)};
  c["lines_list"][0]["notes"][0]["start_time"] = {1.0, 2.0, 4.0};
  c["lines_list"][0]["notes"][0]["end_time"] = {1, 3, -2};
  // A denominator of 0 is no fraction either, wherever a time stands.
  c["lines_list"][0]["notes"].push_back(note(2, 2, 2));
  c["lines_list"][0]["notes"][1]["start_time"] = {2, 7, 0};
  c["lines_list"][0]["notes"][1]["end_time"] = {3, 0, 0};
  c["lines_list"][0]["layers"][0]["alpha"][0]["end_time"] = {2, 1, 0};
  c["bpm_list"] = {{{0, 5, 0}, 60.0}};
  c["version"] = "0.1";  // read like any other
  PlayScene ps;
  auto r = ps.load_chart(c);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(ps.notes_list[1]->start_time_second, 2.0);
  EXPECT_EQ(ps.notes_list[1]->end_time_second, 3.0);
  json out = json::parse(write_chart_text(ps));
  auto& l = out["lines_list"][0];
  EXPECT_EQ(l["notes"][0]["start_time"].dump(), "[1,2,4]");
  EXPECT_EQ(l["notes"][0]["end_time"].dump(), "[1,0,1]");  // no fraction: same beats
  EXPECT_EQ(l["notes"][1]["start_time"].dump(), "[2,0,1]");
  EXPECT_EQ(l["events"][0]["alpha"][0]["end_time"].dump(), "[2,0,1]");
  EXPECT_EQ(out["bpm_list"][0][0].dump(), "[0,0,1]");
  auto& speed = l["events"][0]["speed"][0];
  EXPECT_EQ(speed["easing_mode"], 0);
  EXPECT_EQ(speed["easing_value"], 1);
  EXPECT_FALSE(speed.contains("bezier_points"));
  EXPECT_EQ(l["events"].size(), 4u);  // blank layers hold real events and are kept
}

TEST_F(Files, NonFiniteValuesNeverReachAFile) {
  PlayScene ps;
  ASSERT_TRUE(ps.load_chart(chart({line({}, {{"notes", {note(1, 1, 1)}}})})));
  ps.notes_list[0]->alpha = std::nan("");
  ps.lines_list[0]->event_layers[0]->channel(Channel::undivided_speed)->list[0]->start_value =
      INFINITY;
  std::string text = write_chart_text(ps);
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_EQ(text, dump_json(ps.to_chart_json()));
}

TEST_F(Files, FailedSaveKeepsTheOldFiles) {
  PlayScene ps;
  ps.info = data_template();
  ASSERT_TRUE(ps.load_chart(chart({line()})));
  ASSERT_TRUE(save_nvo(ps, folder()));
  std::string before = read("chart.json");
  // The chart file's place is taken by a folder: the write must fail and say so.
  fs::remove(dir / "chart.json");
  fs::create_directory(dir / "chart.json");
  fs::create_directory(dir / "chart.json" / "x");
  auto r = save_nvo(ps, folder());
  EXPECT_FALSE(r);
  EXPECT_FALSE(r.error.empty());
  ps.info["chart"] = "../escape.json";
  r = save_nvo(ps, folder());
  EXPECT_FALSE(r);
  EXPECT_FALSE(fs::exists(dir.parent_path() / "escape.json"));
  (void)before;
}

TEST_F(Files, TemplatesLoad) {
  PlayScene ps;
  ASSERT_TRUE(ps.load_chart(new_chart_template()));
  JudgeLine extra(1);
  extra.make_layers(4);
  json tl = line_template();
  tl["layers"].push_back(event_layer_template());
  ASSERT_TRUE(extra.load_data(tl));
  EXPECT_TRUE(extra.is_cover);
  EXPECT_EQ(extra.event_layers.size(), 4u);
  EXPECT_TRUE(note_from_json(Note::note_template(), 1.0));
  json et = event_template();
  EXPECT_EQ(et["start_time"], (json{0, 0, 0}));
  et["start_time"] = et["end_time"] = {0, 0, 1};  // converters fill the times in
  EXPECT_TRUE(event_from_json(et, Channel::x));
  EXPECT_EQ(data_template()["illustration"], "illustration.json");
  EXPECT_EQ(editor_data_template()["last_edit"], "Unknow");
}

namespace {
struct ThreadCount {
  explicit ThreadCount(unsigned n) { set_chart_threads(n); }
  ~ThreadCount() { set_chart_threads(0); }
};
}  // namespace

// Lines are read on several threads and put together in file order: the model, what it plays
// and what it saves must not depend on how many threads read it.
TEST_F(Files, ThreadedReadsAndWritesGiveTheSameModelAndBytes) {
  bench::GenOptions o;
  o.lines = 37;  // not a multiple of any thread count or chunk
  o.notes_per_line = 30;
  bench::ChartGen(o).write_folder(dir);
  auto look = [&](unsigned threads) {
    ThreadCount tc(threads);
    PlayScene ps;
    auto r = ps.load_chart_file(folder() + "chart.json");
    EXPECT_TRUE(r) << r.error;
    std::string seen = write_chart_text(ps);
    for (double t : {0.0, 17.25, 95.5}) {
      Game.current_time = t;
      ps.update_model(1.0 / 60);
      seen += state_report(ps);
    }
    return seen;
  };
  const std::string one = look(1);
  for (unsigned n : {2u, 3u, 4u}) EXPECT_TRUE(look(n) == one) << n << " threads";
}

// The failure named is the first in file order, worded as the one-pass reader words it, also when
// a record is not a map at all (the split cannot skip it).
TEST_F(Files, ThreadedReadsNameTheFirstBrokenLine) {
  bench::GenOptions o;
  o.lines = 30;
  o.notes_per_line = 5;
  const json good = json::parse(bench::ChartGen(o).chart());
  struct Case {
    std::vector<std::pair<int, json>> breaks;  // line number, what replaces a key or the line
    std::string expect;
  };
  json no_name = good["lines_list"][21];
  no_name.erase("name");
  json bad_note = good["lines_list"][9];
  bad_note["notes"][3]["alpha"] = "x";
  const Case cases[] = {
      {{{21, no_name}}, "lines_list[21].name: missing"},
      {{{21, no_name}, {9, bad_note}}, "lines_list[9].notes[3].alpha: expected a number"},
      {{{21, no_name}, {14, 5}}, "lines_list[14]: expected a line record"},
  };
  for (const Case& c : cases) {
    json broken_chart = good;
    for (const auto& [i, v] : c.breaks) broken_chart["lines_list"][i] = v;
    // Compact, and in the form saves write (whose records are found by a quicker search).
    for (const std::string& text : {broken_chart.dump(), dump_json(broken_chart)}) {
      std::ofstream(folder() + "chart.json", std::ios::trunc) << text;
      std::string messages[2];
      for (unsigned k = 0; k < 2; ++k) {
        ThreadCount tc(k == 0 ? 1 : 4);
        PlayScene ps;
        auto r = ps.load_chart_file(folder() + "chart.json");
        ASSERT_FALSE(r);
        messages[k] = r.error;
        EXPECT_TRUE(ps.lines_list.empty());
      }
      EXPECT_NE(messages[0].find(c.expect), std::string::npos) << messages[0];
      EXPECT_EQ(messages[1], messages[0]);
    }
  }
}

// resave writes the chart text while the lines are still being read: its files must be those of
// an open followed by a save, also for charts whose saved form differs from the file (a parent
// that is no line, notes out of time order), a compact file, and a file whose indentation misleads
// the quick search for line records.
TEST_F(Files, ResaveWhileReadingWritesWhatOpenThenSaveWrites) {
  bench::GenOptions o;
  o.lines = 23;
  o.notes_per_line = 12;
  json gen = json::parse(bench::ChartGen(o).chart());
  json odd = gen;
  odd["lines_list"][3]["parent"] = 99;
  odd["lines_list"][5]["parent"] = 4;
  auto& notes = odd["lines_list"][7]["notes"];
  std::reverse(notes.begin(), notes.end());
  // One record ends on the line where the next one starts: the quick search takes the two for one.
  std::string misleading = dump_json(gen);
  std::size_t at = misleading.find("\"lines_list\"");
  for (int k = 0; k < 6; ++k) at = misleading.find("\n\t\t{", at + 1);
  std::size_t end = misleading.rfind("\n\t\t}", at);
  ASSERT_NE(end, std::string::npos);
  misleading.replace(at, 4, " {");
  misleading.replace(end, 4, "}");
  ASSERT_TRUE(json::parse(misleading) == gen);
  const std::string charts[] = {dump_json(gen), dump_json(odd), odd.dump(), misleading};

  fs::path ref_dir = dir / "ref", re_dir = dir / "re";
  auto files = [](const fs::path& d) {
    json editor = json::parse(*read_file((d / ".editor").string()));
    return *read_file((d / "chart.json").string()) + *read_file((d / "data.json").string()) +
           editor["group"].dump() + editor["editing"].dump();
  };
  auto lay_out = [&](const fs::path& d, const std::string& chart_text) {
    fs::remove_all(d);
    bench::ChartGen(o).write_folder(d);
    std::ofstream(d / "chart.json", std::ios::trunc | std::ios::binary) << chart_text;
    std::ofstream(d / ".editor", std::ios::trunc) << R"({"editing": 12.5, "group": "G"})";
  };
  for (std::size_t c = 0; c < std::size(charts); ++c) {
    lay_out(ref_dir, charts[c]);
    Path.current_chart = ref_dir.string();
    PlayScene ref;
    ASSERT_TRUE(ref.open());
    Game.current_time = 12.5;
    ASSERT_TRUE(save_nvo(ref, ref_dir.string() + "/"));
    const std::string want = files(ref_dir);
    for (unsigned threads : {1u, 2u, 4u}) {
      lay_out(re_dir, charts[c]);
      ThreadCount tc(threads);
      Path.current_chart = re_dir.string();
      PlayScene ps;
      auto r = open_and_resave(ps, re_dir.string() + "/");
      ASSERT_TRUE(r) << r.error;
      EXPECT_TRUE(files(re_dir) == want) << "chart " << c << ", " << threads << " threads";
      EXPECT_EQ(std::distance(fs::directory_iterator(re_dir), fs::directory_iterator()), 3);
    }
  }
  // A broken chart: nothing written, the old file as it was.
  json broken = gen;
  broken["lines_list"][15]["notes"][2].erase("type");
  std::ofstream(re_dir / "chart.json", std::ios::trunc) << dump_json(broken);
  const std::string before = *read_file((re_dir / "chart.json").string());
  ThreadCount tc(4);
  PlayScene ps;
  auto r = open_and_resave(ps, re_dir.string() + "/");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error.find("lines_list[15].notes[2].type: missing"), std::string::npos) << r.error;
  EXPECT_EQ(*read_file((re_dir / "chart.json").string()), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(re_dir), fs::directory_iterator()), 3);

  // The disk fills while the text streams out: a failure naming the chart file, the old files.
  lay_out(re_dir, charts[1]);
  const std::string old_files = files(re_dir);
  {
    PlayScene full_ps;
    FullDiskAfter full(charts[1].size() / 2);
    auto fr = open_and_resave(full_ps, re_dir.string() + "/");
    ASSERT_FALSE(fr);
    EXPECT_NE(fr.error.find("chart.json"), std::string::npos) << fr.error;
  }
  EXPECT_EQ(files(re_dir), old_files);
  EXPECT_EQ(std::distance(fs::directory_iterator(re_dir), fs::directory_iterator()), 3);
  Path.current_chart.clear();
}
