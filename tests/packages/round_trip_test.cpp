// Every chart fixture through both conversions and back: whatever came back different is named
// by a line of a conversion report, the converted chart opens, and resaving it is stable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/chart_file.h"
#include "core/paths.h"
#include "core/play_scene.h"
#include "packages/packages.h"

namespace fs = std::filesystem;
using core::ChartConverter;
using core::ConversionReport;
using core::Json;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

Json parse(const fs::path& p) {
  auto doc = ChartConverter::parse(slurp(p), nullptr);
  EXPECT_TRUE(doc) << p;
  return doc.value_or(Json());
}

// Where values differ between a and b: the map keys down to the value, innermost last.
using Where = std::vector<std::string>;
void differences(const Json& a, const Json& b, const Where& at, std::set<Where>& out) {
  auto differ = [&] { out.insert(at); };
  if (a.is_number() && b.is_number()) {
    double x = a.get<double>(), y = b.get<double>();
    if (std::abs(x - y) > 1e-9 * std::max(1.0, std::abs(x))) differ();
    return;
  }
  auto truth = [](const Json& v) { return v.is_boolean() ? v.get<bool>() : v != 0; };
  if ((a.is_boolean() && b.is_number()) || (a.is_number() && b.is_boolean())) {
    if (truth(a) != truth(b)) differ();
    return;
  }
  if (a.type() != b.type()) return differ();
  if (a.is_object()) {
    for (const auto& [k, v] : a.items()) {
      Where next = at;
      next.push_back(k);
      b.contains(k) ? differences(v, b[k], next, out) : void(out.insert(next));
    }
    for (const auto& [k, v] : b.items())
      if (!a.contains(k)) {
        Where next = at;
        next.push_back(k);
        out.insert(next);
      }
    return;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return differ();
    for (size_t i = 0; i < a.size(); ++i) differences(a[i], b[i], at, out);
    return;
  }
  if (a != b) differ();
}

// What an RPE file holds about the editor rather than the chart, and what every writer puts in
// at its default (RPE's own defaults, derived counts): not chart content, so not compared.
Json rpe_content(Json c) {
  for (const char* k : {"multiLineString", "multiScale", "chartTime"}) c.erase(k);
  if (c.contains("META")) c["META"].erase("RPEVersion"), c["META"].erase("duration");
  // Lines are in groups by name; the list's order is how a file happens to number them.
  Json groups = c.value("judgeLineGroup", Json::array({"Default"}));
  std::set<std::string> names;
  for (auto& l : c["judgeLineList"]) {
    int g = l.value("Group", 0);
    l["Group"] = g >= 0 && g < static_cast<int>(groups.size()) ? groups[g] : Json("(invalid)");
    if (l["Group"] != "(invalid)") names.insert(l["Group"].get<std::string>());
  }
  c["judgeLineGroup"] = Json(std::vector<std::string>(names.begin(), names.end()));
  static const std::pair<const char*, double> controls[] = {
      {"alpha", 1.0}, {"pos", 1.0}, {"size", 1.0}, {"skew", 0.0}, {"y", 1.0}};
  for (auto& l : c["judgeLineList"]) {
    l.erase("numOfNotes");
    for (const auto& [field, def] : controls) {
      std::string key = std::string(field) + "Control";
      bool plain = true;
      for (const auto& p : l.value(key, Json::array())) plain = plain && p.value(field, def) == def;
      if (plain) l.erase(key);
    }
    if (l.value("anchor", Json::array({0.5, 0.5})) == Json::array({0.5, 0.5})) l.erase("anchor");
    if (!l.value("isGif", false)) l.erase("isGif");
    l.erase("group");  // a stray key our writer adds and RPE ignores
    if (l.contains("extended")) {
      auto& ext = l["extended"];
      bool flat = true;
      for (const auto& e : ext.value("inclineEvents", Json::array()))
        flat = flat && e.value("start", 0.0) == 0 && e.value("end", 0.0) == 0;
      if (flat) ext.erase("inclineEvents");
      if (ext.empty()) l.erase("extended");
    }
    for (auto& layer : l.value("eventLayers", Json::array()))
      for (auto& [k, list] : layer.items())
        for (auto& e : list) {
          // A linear ease and RPE's default cut are written for events that had none.
          if (!e.contains("easingType")) e["easingType"] = 1;
          if (!e.contains("easingLeft")) e["easingLeft"] = 0.0;
          if (!e.contains("easingRight")) e["easingRight"] = 1.0;
          if (!e.contains("bezier")) e["bezier"] = 0;
          if (!e.contains("bezierPoints")) e["bezierPoints"] = {0.0, 0.0, 0.0, 0.0};
          if (k == "speedEvents")
            for (const char* x :
                 {"easingType", "easingLeft", "easingRight", "bezier", "bezierPoints"})
              e.erase(x);
        }
    if (l.contains("eventLayers")) {
      // Layers add up: one whose events are all 0 (or that has none) adds nothing.
      Json kept = Json::array();
      for (const auto& layer : l["eventLayers"]) {
        bool nothing = layer.is_object();
        if (nothing)
          for (const auto& [k, list] : layer.items())
            for (const auto& e : list)
              nothing = nothing && e.value("start", 0.0) == 0 && e.value("end", 0.0) == 0;
        if (!nothing) kept.push_back(layer);
      }
      while (!kept.empty() && kept.back().is_null()) kept.erase(kept.size() - 1);
      if (kept.empty())
        l.erase("eventLayers");
      else
        l["eventLayers"] = kept;
    }
  }
  return c;
}

// Each difference must be named by some report line: by its key or the list it sits in (a value
// of an own event is named by its channel), or for eases by the word the report uses.
void expect_reported(const std::set<Where>& diffs, const std::string& report,
                     const std::string& what) {
  static const std::map<std::string, std::string> words = {{"easingType", "缓动"},
                                                           {"easing_value", "缓动"},
                                                           {"easing_mode", "缓动"},
                                                           {"bezierPoints", "贝塞尔"},
                                                           {"bezier", "贝塞尔"}};
  for (const auto& where : diffs) {
    bool named = false;
    for (size_t i = where.size() >= 2 ? where.size() - 2 : 0; i < where.size(); ++i) {
      auto w = words.find(where[i]);
      named = named || report.find(where[i]) != std::string::npos ||
              (w != words.end() && report.find(w->second) != std::string::npos);
    }
    std::string path;
    for (const auto& k : where) path += "/" + k;
    EXPECT_TRUE(named) << what << ": " << path << " changed and no report line says so\n" << report;
  }
}

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("orvalith_rt_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root);
  }
  void TearDown() override {
    fs::remove_all(root);
    Path.current_chart.clear();
    Game.reset();
  }
  // Opens the folder as the play screen does and saves it as the editor does.
  std::string resave(const fs::path& dir) {
    Path.current_chart = dir.string();
    core::PlayScene ps;
    auto r = ps.open();
    EXPECT_TRUE(r) << dir << ": " << r.error;
    if (!r) return "";
    r = core::save_nvo(ps, dir.string() + "/");
    EXPECT_TRUE(r) << r.error;
    return slurp(dir / ps.info["chart"].get<std::string>());
  }
  fs::path root;
  const fs::path data = ORVALITH_TEST_DATA;
};

}  // namespace

TEST_F(RoundTrip, RpeFixturesComeBackWithEveryChangeReported) {
  for (const char* name : {"wild140.json", "old130.json", "twin160.json"}) {
    fs::path own = root / name;
    ConversionReport in;
    std::string error;
    ASSERT_TRUE(
        packages::convert_rpe_file((data / "rpe" / name).string(), "", own.string(), in, &error))
        << name << ": " << error;
    // Opening and saving twice gives the same bytes.
    std::string first = resave(own), second = resave(own);
    EXPECT_FALSE(first.empty()) << name;
    EXPECT_EQ(first, second) << name;

    ConversionReport out;
    fs::path back = root / (std::string(name) + ".back");
    ASSERT_TRUE(packages::convert_nvo_folder(own.string(), back.string(), "", out, &error))
        << name << ": " << error;
    std::set<Where> diffs;
    differences(rpe_content(parse(data / "rpe" / name)), rpe_content(parse(back)), {}, diffs);
    expect_reported(diffs, in.text() + "\n" + out.text(), name);
  }
}

TEST_F(RoundTrip, OwnFixturesComeBackWithEveryChangeReported) {
  // Our demo chart, and the RPE fixture once it is a saved chart of ours.
  fs::path demo = root / "demo";
  fs::copy(fs::path(ORVALITH_SOURCE_DIR) / "assets" / "charts" / "testchart", demo);
  fs::path twin = root / "twin";
  ConversionReport ignored;
  std::string error;
  ASSERT_TRUE(packages::convert_rpe_file((data / "rpe" / "twin160.json").string(), "",
                                         twin.string(), ignored, &error));
  for (const fs::path& dir : {demo, twin}) {
    std::string before = resave(dir);
    ASSERT_FALSE(before.empty()) << dir;
    ConversionReport out, in;
    fs::path rpe = root / (dir.filename().string() + ".rpe.json");
    ASSERT_TRUE(packages::convert_nvo_folder(dir.string(), rpe.string(), "", out, &error));
    fs::path again = root / (dir.filename().string() + "_again");
    ASSERT_TRUE(packages::convert_rpe_file(rpe.string(), "", again.string(), in, &error)) << error;
    std::string after = resave(again);
    std::set<Where> diffs;
    differences(Json::parse(before), Json::parse(after), {}, diffs);
    expect_reported(diffs, out.text() + "\n" + in.text(), dir.filename().string());
  }
}

// Charts are converted one judge line at a time; one the line-by-line road does not take (here
// one whose first key is given twice: the later one counts) goes the whole-tree road. Both must
// give the same files and the same report.
TEST_F(RoundTrip, LineByLineConversionMatchesTheWholeTree) {
  for (const char* name : {"wild140.json", "old130.json", "twin160.json"}) {
    const std::string text = slurp(data / "rpe" / name);
    const Json doc = parse(data / "rpe" / name);
    ASSERT_TRUE(doc.is_object() && !doc.empty()) << name;
    const std::string twice = "{" + Json(doc.begin().key()).dump() + ":" +
                              doc.begin().value().dump() + "," + text.substr(text.find('{') + 1);
    std::string files[2][3], reports[2];
    for (int k = 0; k < 2; ++k) {
      fs::path in_dir = root / ("in" + std::to_string(k)), out = root / ("out" + std::to_string(k));
      fs::create_directories(in_dir);
      std::ofstream(in_dir / name, std::ios::binary) << (k == 0 ? text : twice);
      ConversionReport report;
      std::string error;
      ASSERT_TRUE(
          packages::convert_rpe_file((in_dir / name).string(), "", out.string(), report, &error))
          << name << ": " << error;
      const std::string chart = Json::parse(slurp(out / "data.json"))["chart"];
      files[k][0] = slurp(out / chart);
      files[k][1] = slurp(out / "data.json");
      files[k][2] = slurp(out / ".editor");
      reports[k] = report.text();
    }
    for (int f = 0; f < 3; ++f) EXPECT_TRUE(files[0][f] == files[1][f]) << name << " file " << f;
    EXPECT_EQ(reports[0], reports[1]) << name;
    EXPECT_FALSE(files[0][0].empty());
  }
}
