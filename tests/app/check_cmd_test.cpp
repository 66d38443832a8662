// `orvalith check` on small chart folders: findings and statistics as JSON, the exit code, and
// files written only with --fix.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "run_command.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs the built binary's check command on a throwaway chart folder and judges it by its exit
// code, its JSON and what it leaves on disk. The fixture makes a fresh folder with valid metadata
// for each test; chart() adds chart.json from the event and note builders here, whose times are
// whole beats, and check() then runs the command on the folder. Three exit codes are told apart: 0
// for a clean chart, 1 when there are findings, 2 when the input cannot be used.
json ev(int a, int b, double from, double to) {
  return {{"start_time", {a, 0, 1}}, {"end_time", {b, 0, 1}}, {"start_value", from},
          {"end_value", to},         {"easing_mode", 0},      {"easing_value", 1},
          {"link_group", 0}};
}

// Start and end are given separately so that a test can build a wrong note: (2, 2, 3) is a hold
// over one beat, while (1, 1, 2) is a tap with an end, which check reports as note_end.
json note(int type, int s, int e) {
  return {{"start_time", {s, 0, 1}},
          {"end_time", {e, 0, 1}},
          {"type", type},
          {"above", true},
          {"alpha", 1.0},
          {"fake", false},
          {"position_x", 0.0},
          {"size", 1.0},
          {"speed", 1.0},
          {"visible_time", 999999.0},
          {"offset_y", 0.0}};
}

struct CheckCmd : ::testing::Test {
  fs::path home, dir;
  void SetUp() override {
    // The process id and the test's name keep runs side by side out of each other's folders; the
    // remove_all below clears what an earlier process with the same id may have left.
    home = fs::temp_directory_path() /
           ("orvalith_check_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home);
    dir = home / "chart";
    fs::create_directories(dir);
    fs::create_directories(home / "data");
    write("data.json", R"({"name":"T","artist":"a","charter":"c","illustrator":"i","level":"SP",
      "id":"chart","song":"s.ogg","illustration":"i.png","chart":"chart.json","offset":0})");
    write(".editor", R"({"editing": 0.0, "last_edit": "Unknow", "group": "G"})");
  }
  void TearDown() override { fs::remove_all(home); }
  void write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // command reads it.
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Writes a single line with three event layers, the middle one blank, so the second argument
  // lands at index 2. At 60 beats a minute a beat lasts one second.
  void chart(const json& layer0, const json& layer2, const json& notes) {
    json line = {{"name", "L"}, {"group", "Default"}, {"texture", "line.png"}, {"parent", -1},
                 {"order", 0},  {"cover", false},     {"ui_link", ""},         {"notes", notes}};
    line["events"] = {layer0, json::object(), layer2};
    json c = {{"version", "0.9"}, {"bpm_list", {{{0, 0, 1}, 60.0}}}, {"lines_list", {line}}};
    write("chart.json", c.dump());
  }
  // The extra text goes straight after the quoted folder, so it must bring its own leading space,
  // as " --fix" does. Standard error is dropped to leave only the JSON in out.
  CommandRun check(const std::string& extra = "") {
    return run_command("ORVALITH_DATA_DIR='" + (home / "data").string() + "' " +
                       std::string(ORVALITH_BINARY) + " check '" + dir.string() + "'" + extra +
                       " 2>/dev/null");
  }
};

TEST_F(CheckCmd, CleanChartExitsZeroWithItsStatistics) {
  chart({{"speed", {ev(0, 4, 10, 10)}}, {"position_x", {ev(0, 1, 0, 1), ev(1, 2, 1, 0)}}},
        json::object(), json::array({note(1, 1, 1), note(2, 2, 3)}));
  CommandRun r = check();
  ASSERT_EQ(r.code, 0) << r.out;
  json j = json::parse(r.out);
  EXPECT_TRUE(j["clean"].get<bool>());
  EXPECT_TRUE(j["findings"].empty());
  EXPECT_EQ(j["statistics"]["notes"], 2);
  EXPECT_EQ(j["statistics"]["x"], 3);  // layer 0's two and the blank layer's one
  EXPECT_EQ(j["statistics"]["lines"], 1);
  EXPECT_NE(j["statistics_text"].get<std::string>().find("音符数量：2 (0假)"), std::string::npos);
}

TEST_F(CheckCmd, FindingsExitOneAndOnlyFixWrites) {
  // A zero-length x event, a reversed y event, a speed event on layer 2 and a tap with an end.
  chart({{"speed", {ev(0, 4, 10, 10)}},
         {"position_x", {ev(1, 1, 0, 1)}},
         {"position_y", {ev(3, 2, 0, 1)}}},
        {{"speed", {ev(0, 2, 5, 5)}}}, json::array({note(1, 1, 2)}));
  std::string before = read("chart.json");
  CommandRun r = check();
  ASSERT_EQ(r.code, 1) << r.out;
  json j = json::parse(r.out);
  EXPECT_FALSE(j["clean"].get<bool>());
  EXPECT_FALSE(j["fixed"].get<bool>());
  // A multiset ignores the order of the findings but still fails when one kind is reported twice.
  std::multiset<std::string> kinds;
  for (const auto& f : j["findings"]) kinds.insert(f["kind"].get<std::string>());
  EXPECT_EQ(kinds,
            (std::multiset<std::string>{"zero_length", "reversed", "speed_layer", "note_end"}));
  EXPECT_EQ(read("chart.json"), before);  // without --fix nothing is written

  r = check(" --fix");
  // A run that repairs still exits 1, because it had findings to report.
  ASSERT_EQ(r.code, 1) << r.out;
  EXPECT_TRUE(json::parse(r.out)["fixed"].get<bool>());
  EXPECT_NE(read("chart.json"), before);
  // Repaired: only the kept speed event is left to report.
  r = check();
  // Still 1: --fix reports a speed event on a higher layer but leaves it in place, and the three
  // other findings are gone.
  EXPECT_EQ(r.code, 1) << r.out;
  j = json::parse(r.out);
  ASSERT_EQ(j["findings"].size(), 1u) << r.out;
  EXPECT_EQ(j["findings"][0]["kind"], "speed_layer");
  EXPECT_EQ(j["findings"][0]["layer"], 1);  // the empty layer before it dropped out on save
}

TEST_F(CheckCmd, BadInputSaysWhyInOneLine) {
  // Standard error is joined to the output here, since the reason is searched for in out.
  CommandRun none = run_command(std::string(ORVALITH_BINARY) + " check /no/such/folder 2>&1");
  EXPECT_EQ(none.code, 2);
  EXPECT_NE(none.out.find("not a chart folder"), std::string::npos) << none.out;
  CommandRun usage = run_command(std::string(ORVALITH_BINARY) + " check 2>&1");
  EXPECT_EQ(usage.code, 2);
  // Text that is not JSON gives 2 and not 1, so a script can tell an unreadable chart from one
  // with findings.
  write("chart.json", "{ not json");
  CommandRun broken = check();
  EXPECT_EQ(broken.code, 2);
}

}  // namespace
