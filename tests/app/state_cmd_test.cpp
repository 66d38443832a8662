// `orvalith state` and `orvalith resave` driven from a shell, on small hand-made chart folders.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "../../bench/chart_gen.h"
#include "run_command.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Builds a small two-line chart in a fresh folder for each test, runs the program on it through a
// shell, and judges the exit code, the JSON on standard output, the error text and the files left
// behind. The program's data folder lies in the same temporary tree, so a run neither reads nor
// changes the user's own settings. Standard output and standard error are kept apart, because the
// first must parse as JSON.
struct Out {
  int code;
  std::string out, err;
};

// The pipe carries only standard output, so standard error goes to a file under home, which must
// already exist for the shell to open it. Reading it after run_command is enough, as that waits
// for the program to end. The args are pasted in as they are, so callers quote their paths.
Out run(const std::string& args, const fs::path& home) {
  fs::path err = home / "stderr.txt";
  std::string cmd = "ORVALITH_DATA_DIR='" + (home / "data").string() + "' " +
                    std::string(ORVALITH_BINARY) + " " + args + " 2>'" + err.string() + "'";
  CommandRun r = run_command(cmd);
  std::ifstream in(err);
  std::string e((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {r.code, r.out, e};
}

// The process id and the test's name keep the folders of tests running at the same time apart.
// SetUp clears the folder first, in case an earlier process with the same id left one.
struct StateCmd : ::testing::Test {
  fs::path home, dir;
  void SetUp() override {
    home = fs::temp_directory_path() /
           ("orvalith_state_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    dir = home / "chart";
    fs::create_directories(dir);
    fs::create_directories(home / "data");
    write("data.json", R"({"name":"T","artist":"a","charter":"c","illustrator":"i","level":"SP",
      "id":"chart","song":"s.ogg","illustration":"i.png","chart":"chart.json","offset":0,"x":1})");
    write(".editor", R"({"editing": 2.5, "last_edit": "Unknow", "group": "G"})");
    // Times are a whole beat followed by a fraction: {2, 0, 1} is beat 2, or 1 s at the 120 bpm
    // set below.
    auto note = [](int type, int s, int e) {
      return json{{"start_time", {s, 0, 1}},
                  {"end_time", {e, 0, 1}},
                  {"type", type},
                  {"above", 1},
                  {"alpha", 1},
                  {"fake", 0},
                  {"position_x", 10.5},
                  {"size", 1},
                  {"speed", 1},
                  {"visible_time", 999999},
                  {"offset_y", 0}};
    };
    json parent = {{"name", "p"},
                   {"group", "Default"},
                   {"texture", "line.png"},
                   {"parent", -1},
                   {"order", 0},
                   {"cover", 0},
                   {"ui_link", ""},
                   {"layers", json::array()},
                   {"notes", {note(1, 2, 2), note(2, 3, 5)}}};
    // The child starts as a copy of the parent and points to it by its index in lines_list. Its
    // one note shares beat 2 with the parent's tap, which is what makes the first note "multiple"
    // later.
    json child = parent;
    child["parent"] = 0;
    child["notes"] = {note(3, 2, 2)};
    // The brace levels matter: a list of string-keyed pairs becomes an object, other lists become
    // arrays. This is one layer whose position_x holds one event, steady at 100 from beat 0 to 1;
    // the value still holds at 2 s, long after the event ended.
    child["layers"] = {{{"position_x",
                         {{{"start_time", {0, 0, 1}},
                           {"end_time", {1, 0, 1}},
                           {"start_value", 100},
                           {"end_value", 100},
                           {"easing_mode", 0},
                           {"easing_value", 1}}}}}};
    json c = {
        {"version", "0.9"}, {"bpm_list", {{{0, 0, 1}, 120.0}}}, {"lines_list", {parent, child}}};
    write("chart.json", c.dump());
  }
  void TearDown() override { fs::remove_all(home); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

}  // namespace

TEST_F(StateCmd, PrintsTheModelAtAMoment) {
  // 120 bpm: beat 2 is 1 s, the hold runs 1.5 s to 2.5 s.
  Out r = run("state '" + dir.string() + "' --from 0 --at 2", home);
  ASSERT_EQ(r.code, 0) << r.err;
  json s = json::parse(r.out);
  EXPECT_EQ(s["time"], 2.0);
  EXPECT_EQ(s["combo"], 2);  // tap and flick; the hold counts at its end
  EXPECT_EQ(s["notes_num"], 3);
  // Two notes of three give 1000000 * 2 / 3 = 666666.67, cut to whole points and padded to seven
  // digits; rounding would end in 7.
  EXPECT_EQ(s["score"], "0666666");
  EXPECT_GE(s["effects"].get<int>(), 3);
  // The hold began at 1.5 s, so it has its sound although the combo does not count it yet.
  EXPECT_EQ(s["sounds"], 3);
  ASSERT_EQ(s["lines"].size(), 2u);
  EXPECT_EQ(s["lines"][1]["father"], 0);
  EXPECT_EQ(s["lines"][1]["x"], 100.0);
  EXPECT_DOUBLE_EQ(s["lines"][0]["floor_position"].get<double>(), 10 * 2 * 145.0);
  ASSERT_EQ(s["notes"].size(), 3u);
  EXPECT_TRUE(s["notes"][0]["multiple"]);
  EXPECT_EQ(s["notes"][2]["type"], 2);
  EXPECT_FALSE(s["notes"][2]["hit"]);

  // Backwards: two frames, and the hit notes are unhit again.
  r = run("state '" + dir.string() + "' --from 3 --at 0.5", home);
  ASSERT_EQ(r.code, 0) << r.err;
  s = json::parse(r.out);
  EXPECT_EQ(s["combo"], 0);
}

TEST_F(StateCmd, BadInputExitsNonZeroWithOneLine) {
  std::string before = read("chart.json");
  // A third of the text is cut off mid-structure and cannot parse. The checks below want the file
  // named in one line of error and its damaged text left as it was.
  write("chart.json", before.substr(0, before.size() / 3));
  Out r = run("state '" + dir.string() + "' --at 1", home);
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find("chart.json"), std::string::npos);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_EQ(read("chart.json"), before.substr(0, before.size() / 3));
  EXPECT_NE(run("state '" + dir.string() + "'", home).code, 0);  // no --at
  EXPECT_NE(run("state '" + dir.string() + "' --at 1 --fps 0", home).code, 0);
  EXPECT_NE(run("resave '" + (home / "missing").string() + "'", home).code, 0);
}

TEST_F(StateCmd, ResaveNormalisesAndIsStable) {
  Out r = run("resave '" + dir.string() + "'", home);
  ASSERT_EQ(r.code, 0) << r.err;
  std::string first = read("chart.json");
  json c = json::parse(first);
  EXPECT_EQ(c["lines_list"][0]["events"].size(), 4u);  // template + blank layers, current form
  EXPECT_FALSE(c["lines_list"][0].contains("layers"));
  // The key "x" and the editor's own values must come through a save unchanged.
  EXPECT_EQ(json::parse(read("data.json"))["x"], 1);
  json editor = json::parse(read(".editor"));
  EXPECT_EQ(editor["editing"], 2.5);
  EXPECT_EQ(editor["group"], "G");
  ASSERT_EQ(run("resave '" + dir.string() + "'", home).code, 0);
  // Compares bytes rather than parsed JSON, so a change in key order or number format would show
  // too.
  EXPECT_EQ(read("chart.json"), first);
}

// Three-decimal positions such as 517.059 sit a hair below their thousandth in binary; saving
// the saved generated chart must not nudge them down again.
TEST_F(StateCmd, ResaveOfTheGeneratedChartIsIdempotent) {
  bench::GenOptions o;
  o.lines = 40;
  o.notes_per_line = 200;
  fs::path gen = home / "gen";
  bench::ChartGen(o).write_folder(gen);
  // The first save may still change what the generator wrote; only the second must repeat the
  // first.
  ASSERT_EQ(run("resave '" + gen.string() + "'", home).code, 0);
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::string first = slurp(gen / "chart.json");
  ASSERT_EQ(run("resave '" + gen.string() + "'", home).code, 0);
  // Compared inside EXPECT_TRUE so that a failure does not print two whole charts.
  EXPECT_TRUE(first == slurp(gen / "chart.json"));
}

TEST_F(StateCmd, PlaysWithoutAnEditorFileAndShowsBrokenValuesAsNull) {
  fs::remove(dir / ".editor");
  // A speed of 1e308 overflows the floor position within a second: no number at all.
  json c = json::parse(read("chart.json"));
  json speed = c["lines_list"][1]["layers"][0]["position_x"];
  speed[0]["start_value"] = speed[0]["end_value"] = 1e308;
  c["lines_list"][1]["layers"][0]["speed"] = speed;
  write("chart.json", c.dump());
  Out r = run("state '" + dir.string() + "' --at 0.25", home);
  ASSERT_EQ(r.code, 0) << r.err;
  json s = json::parse(r.out);
  EXPECT_TRUE(s["lines"][1]["floor_position"].is_null()) << s["lines"][1];
  // The parent line keeps its ordinary number: the overflow stays with the child.
  EXPECT_EQ(s["lines"][0]["floor_position"], 0.25 * 10 * 145.0);

  ASSERT_EQ(run("resave '" + dir.string() + "'", home).code, 0);
  // The editor file removed above is written anew by the save, with the default group.
  EXPECT_EQ(json::parse(read(".editor"))["group"], "Default");
}
