// RPE <-> our chart conversion: value mappings, eases, layers, groups, and real-world file quirks.
#include "core/chart_converter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "core/play_scene.h"
#include "model_fixture.h"

using core::ChartConverter;
using core::ConversionReport;
using core::Json;

namespace {

// Reads a fixture in binary, so line endings reach the parser unchanged. A file that cannot be
// opened is not checked for separately: it arrives as empty text. A parse failure fails the test
// but still returns a null Json, so the caller keeps running.
Json load(const std::string& name) {
  std::ifstream f(std::string(ORVALITH_TEST_DATA) + "/rpe/" + name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string error;
  auto doc = ChartConverter::parse(ss.str(), &error);
  EXPECT_TRUE(doc) << name << ": " << error;
  return doc.value_or(Json());
}

// Matches a fragment within a single report line, so tests pin the part that matters and leave the
// rest of the wording free.
bool report_has(const ConversionReport& r, const std::string& part) {
  for (const auto& l : r.lines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// A complete event from beat 0 to beat 1. With "bezier" at 0 the easing type decides the curve;
// tests that need something else overwrite single keys on the returned object.
Json rpe_event(const Json& start, const Json& end, int easing = 1) {
  return {{"bezier", 0},          {"bezierPoints", {0.0, 0.0, 0.0, 0.0}},
          {"easingLeft", 0.0},    {"easingRight", 1.0},
          {"easingType", easing}, {"start", start},
          {"end", end},           {"startTime", {0, 0, 1}},
          {"endTime", {1, 0, 1}}, {"linkgroup", 0}};
}

Json rpe_line(Json layers, Json extra = Json::object()) {
  Json l = {{"Group", 0},   {"Name", "l"},  {"Texture", "line.png"}, {"bpmfactor", 1.0},
            {"father", -1}, {"isCover", 1}, {"zOrder", 0},           {"eventLayers", layers}};
  // Extras are written last, so they can replace a base key such as "Group" as well as add a new
  // one.
  for (auto& [k, v] : extra.items()) l[k] = v;
  return l;
}

// A chart with one tempo, 120 bpm from beat 0. The group list is a parameter because each line's
// "Group" is an index into it.
Json rpe_chart(Json lines, Json groups = Json::array({"Default"})) {
  return {{"BPMList", {{{"bpm", 120.0}, {"startTime", {0, 0, 1}}}}},
          {"META", {{"offset", 0}}},
          {"judgeLineGroup", groups},
          {"judgeLineList", lines}};
}

// One RPE event of the given list through our format.
Json one_event(const char* list, const Json& start, const Json& end, int easing = 1) {
  Json layer = {{list, {rpe_event(start, end, easing)}}};
  Json c = ChartConverter::chart_rpe_to_nvo(rpe_chart({rpe_line({layer})}));
  // Takes the first channel of the first layer without naming it, so callers need not know what
  // the RPE list is called in our format. This relies on the layer above holding a single list.
  return c["lines_list"][0]["events"][0].begin().value()[0];
}

Json own_line(Json events, Json extra = Json::object()) {
  Json l = {{"name", "n"},   {"texture", "line.png"}, {"group", "Default"},
            {"ui_link", ""}, {"parent", -1},          {"order", 0},
            {"cover", true}, {"events", events}};
  for (auto& [k, v] : extra.items()) l[k] = v;
  return l;
}

// The mode says how to read the value: 0 takes an ease number, 1 an array of four Bezier points, 2
// the text of a custom function. The defaults give ease 1, the linear one.
Json own_event(const Json& start, const Json& end, int mode = 0, Json value = 1) {
  return {{"start_time", {0, 0, 1}}, {"end_time", {1, 0, 1}}, {"start_value", start},
          {"end_value", end},        {"easing_mode", mode},   {"easing_value", value},
          {"link_group", 0}};
}

// A tempo here is a [time, bpm] pair, where RPE uses an object with "bpm" and "startTime".
Json own_chart(Json lines) {
  return {{"version", "0.9"}, {"bpm_list", {{{0, 0, 1}, 120.0}}}, {"lines_list", lines}};
}

// Exports with empty song data. The report goes to the chart conversion alone, so messages about
// the info fields do not show up in it; tests that want those call info_nvo_to_rpe with a report
// themselves.
Json to_rpe(const Json& chart, ConversionReport* report = nullptr) {
  return ChartConverter::chart_nvo_to_rpe(chart, ChartConverter::info_nvo_to_rpe({}, {}), report);
}

}  // namespace

// RPE's 1350 x 900 area is scaled to 1920 x 1080, so x 675 becomes 675 * 1920 / 1350 = 960 and y
// 450 becomes 450 * 1080 / 900 = 540. Alpha goes from 0..255 to 0..1, while rotation and speed
// keep their numbers.
TEST(ChartConverter, ChannelValuesMapBothWays) {
  struct Case {
    const char* rpe_list;
    const char* own;
    double rpe, mine;
  } cases[] = {
      {"moveXEvents", "position_x", 675, 960}, {"moveYEvents", "position_y", 450, 540},
      {"alphaEvents", "alpha", 255, 1.0},      {"rotateEvents", "rotate", 33.5, 33.5},
      {"speedEvents", "speed", -20, -20},
  };
  for (const auto& c : cases) {
    Json e = one_event(c.rpe_list, c.rpe, 0.0);
    EXPECT_NEAR(e["start_value"].get<double>(), c.mine, 1e-9) << c.rpe_list;
    // The way back starts from the expected value, not from the event just converted, so two
    // errors that cancel each other out would still be noticed.
    Json layer = {{c.own, {own_event(c.mine, c.mine)}}};
    Json back = to_rpe(own_chart({own_line({layer})}));
    EXPECT_NEAR(back["judgeLineList"][0]["eventLayers"][0][c.rpe_list][0]["start"].get<double>(),
                c.rpe, 1e-9)
        << c.rpe_list;
  }
  // Zero stays a whole zero on the scaled channels, without arithmetic.
  Json zero = one_event("moveXEvents", -0.0, 0.0);
  // Multiplying -0.0 by the scale would give -0.0 again, a float with a sign; the expected result
  // is an integer 0.
  EXPECT_TRUE(zero["start_value"].is_number_integer());
  // Scale: 1 -> 1.2 -> 1.
  Json ext = {{"scaleXEvents", {rpe_event(1.0, 0.0)}}};
  // The line has no layers at all: scale lives in the "extended" block next to them and must come
  // across on its own.
  Json c =
      ChartConverter::chart_rpe_to_nvo(rpe_chart({rpe_line(Json::array(), {{"extended", ext}})}));
  double s = c["lines_list"][0]["extended_events"]["scale_x"][0]["start_value"];
  EXPECT_NEAR(s, 1.2, 1e-12);
  Json back = to_rpe(c);
  EXPECT_NEAR(back["judgeLineList"][0]["extended"]["scaleXEvents"][0]["start"].get<double>(), 1.0,
              1e-12);
}

TEST(ChartConverter, EveryWholeAlphaSurvivesTheRoundTrip) {
  Json events = Json::array();
  // The 256 events share the same beats, and the checks below go by index, so the conversion may
  // neither sort nor merge them. The end value runs the other way to cover both fields with each
  // whole alpha.
  for (int a = 0; a <= 255; ++a) events.push_back(rpe_event(a, 255 - a));
  Json chart = rpe_chart({rpe_line({{{"alphaEvents", events}}})});
  Json back = to_rpe(ChartConverter::chart_rpe_to_nvo(chart));
  const Json& out = back["judgeLineList"][0]["eventLayers"][0]["alphaEvents"];
  ASSERT_EQ(out.size(), 256u);
  for (int a = 0; a <= 255; ++a) {
    EXPECT_EQ(out[a]["start"], a);
    EXPECT_EQ(out[a]["end"], 255 - a);
    EXPECT_TRUE(out[a]["start"].is_number_integer());
  }
  // A typed 0.6 is 153, not 152 from float noise.
  Json own = own_chart({own_line({{{"alpha", {own_event(0.6, 0.2)}}}})});
  // 0.6 * 255 can land a hair under 153, and plain truncation would then lose a step. Rounding to
  // nearest is no cure either, since WritesRpeConventions expects 0.5, that is 127.5, to become
  // 127.
  EXPECT_EQ(to_rpe(own)["judgeLineList"][0]["eventLayers"][0]["alphaEvents"][0]["start"], 153);
}

// The two ease tables number the same curves differently: RPE 2 is our 3 and RPE 3 is our 2. A
// type without a counterpart, such as 0, 30 or 40, becomes ease 0.
TEST(ChartConverter, EaseNumbersAndModes) {
  struct Case {
    int rpe_type;
    int ease;
  } cases[] = {{1, 1}, {2, 3}, {3, 2}, {29, 28}, {26, 30}, {0, 0}, {30, 0}, {40, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(one_event("rotateEvents", 0.0, 1.0, c.rpe_type)["easing_value"], c.ease)
        << c.rpe_type;

  // Bezier in: mode 1 with the points, reported.
  Json bez = rpe_event(0.0, 1.0);
  bez["bezier"] = 1;
  // The middle and last points lie outside 0..1 on purpose: they must arrive as they are, without
  // clamping.
  bez["bezierPoints"] = {0.1, -0.5, 0.9, 1.5};
  ConversionReport in_report;
  Json c = ChartConverter::chart_rpe_to_nvo(rpe_chart({rpe_line({{{"rotateEvents", {bez}}}})}),
                                            &in_report);
  Json e = c["lines_list"][0]["events"][0]["rotate"][0];
  EXPECT_EQ(e["easing_mode"], 1);
  EXPECT_EQ(e["easing_value"], Json({0.1, -0.5, 0.9, 1.5}));
  EXPECT_TRUE(report_has(in_report, "贝塞尔"));

  // Out: eases RPE lacks and custom functions become linear and are reported; Bezier keeps its
  // points; legacy records pass their number through.
  Json legacy = own_event(0.0, 1.0);
  // Both newer keys are removed so that the old "easing_type" is the one source left for the ease.
  legacy.erase("easing_mode");
  legacy.erase("easing_value");
  legacy["use_bezier"] = false;
  legacy["bezier_points"] = {0.0, 0.0, 0.0, 0.0};
  legacy["easing_type"] = 7;
  Json layer = {
      {"rotate",
       {own_event(0.0, 1.0, 0, 19), own_event(0.0, 1.0, 0, 16), own_event(0.0, 1.0, 0, 3),
        own_event(0.0, 1.0, 2, "x^2"), own_event(0.0, 1.0, 1, {0.2, 0.3, 0.4, 0.5}), legacy}}};
  ConversionReport out_report;
  Json r = to_rpe(own_chart({own_line({layer})}), &out_report);
  const Json& ev = r["judgeLineList"][0]["eventLayers"][0]["rotateEvents"];
  // The results keep the order of the list above. Eases 19 and 16 have no RPE type and fall back
  // to 1, our 3 becomes RPE 2, the function turns into a plain linear event, and the legacy 7
  // stays 7.
  EXPECT_EQ(ev[0]["easingType"], 1);
  EXPECT_EQ(ev[1]["easingType"], 1);
  EXPECT_EQ(ev[2]["easingType"], 2);
  EXPECT_EQ(ev[3]["easingType"], 1);
  EXPECT_EQ(ev[3]["bezier"], 0);
  EXPECT_EQ(ev[4]["bezier"], 1);
  EXPECT_EQ(ev[4]["bezierPoints"], Json({0.2, 0.3, 0.4, 0.5}));
  EXPECT_EQ(ev[5]["easingType"], 7);
  // A replaced ease is reported by its name, so the user can tell which curve was lost.
  EXPECT_TRUE(report_has(out_report, "easeInOutExpo"));
  EXPECT_TRUE(report_has(out_report, "easeInOutQuint"));
  EXPECT_TRUE(report_has(out_report, "自定义函数"));
}

TEST(ChartConverter, LayersGroupsAndExtended) {
  // Three shapes of layer list: one real layer padded with nulls, one with an empty object in the
  // middle, and none at all. The last line's group index 2 is one past the end of the two groups.
  Json layer = {{"moveXEvents", {rpe_event(1.0, 2.0)}}};
  Json lines = {rpe_line({layer, nullptr, nullptr, nullptr}),
                rpe_line({layer, Json::object(), {{"alphaEvents", {rpe_event(0, 255)}}}}),
                rpe_line(Json::array(), {{"Group", 2}})};
  Json c = ChartConverter::chart_rpe_to_nvo(rpe_chart(lines, {"Default", "X"}));
  EXPECT_EQ(c["lines_list"][0]["events"].size(), 1u);
  // The empty object is dropped and the alpha layer moves from index 2 to index 1.
  EXPECT_EQ(c["lines_list"][1]["events"].size(), 2u);
  EXPECT_TRUE(c["lines_list"][1]["events"][1].contains("alpha"));
  // RPE shows a line without events hidden and still; ours would fill in a visible layer.
  ASSERT_EQ(c["lines_list"][2]["events"].size(), 1u);
  // The filler layer sets alpha and speed to 0 explicitly, which keeps the line invisible and its
  // speed at zero.
  EXPECT_EQ(c["lines_list"][2]["events"][0]["alpha"][0]["end_value"], 0);
  EXPECT_EQ(c["lines_list"][2]["events"][0]["speed"][0]["start_value"], 0);
  EXPECT_FALSE(c["lines_list"][2].contains("notes"));
  EXPECT_EQ(c["lines_list"][2]["group"], "Default");  // index == number of groups
  EXPECT_EQ(c.size(), 3u);

  Json own = own_chart(
      {own_line({}, {{"group", "A"}}), own_line({}),
       own_line({}, {{"group", "A"}, {"extended_events", {{"text", {own_event("a", "b")}}}}})});
  Json r = to_rpe(own);
  // Groups get their index at first use: "A" is 0, the second line brings in "Default" as 1, and
  // the third line reuses 0.
  EXPECT_EQ(r["judgeLineGroup"], Json({"A", "Default"}));
  EXPECT_EQ(r["judgeLineList"][0]["Group"], 0);
  EXPECT_EQ(r["judgeLineList"][1]["Group"], 1);
  EXPECT_EQ(r["judgeLineList"][2]["Group"], 0);
  // "extended" is left out when a line has no extended events. Once there is one, an
  // "inclineEvents" list is written along with it, although the source has none.
  EXPECT_FALSE(r["judgeLineList"][0].contains("extended"));
  const Json& ext = r["judgeLineList"][2]["extended"];
  EXPECT_EQ(ext["inclineEvents"][0]["easingType"], 40);
  EXPECT_EQ(ext["textEvents"][0]["start"], "a");
  for (const char* key : {"META", "BPMList", "judgeLineList", "judgeLineGroup"})
    EXPECT_TRUE(r.contains(key)) << key;
  EXPECT_EQ(r["META"]["RPEVersion"], 140);

  // A chart from the new-chart template keeps legacy records under "layers" until first saved.
  Json legacy = {{"start_time", {0, 0, 1}},
                 {"end_time", {1, 0, 1}},
                 {"start_value", 10},
                 {"end_value", 10},
                 {"easing_type", 2},
                 {"use_bezier", false},
                 {"bezier_points", {0.0, 0.0, 0.0, 0.0}},
                 {"link_group", 0}};
  Json templ = own_line({});
  // "events" has to go, so that "layers" is the only place the events can come from.
  templ.erase("events");
  templ["layers"] = {{{"position_y", {legacy}}}};
  Json t = to_rpe(own_chart({templ}));
  // In the newer numbering ease 2 corresponds to RPE 3, so a 2 here shows that the legacy number
  // was passed on without going through the table.
  EXPECT_EQ(t["judgeLineList"][0]["eventLayers"][0]["moveYEvents"][0]["easingType"], 2);
  EXPECT_NEAR(t["judgeLineList"][0]["eventLayers"][0]["moveYEvents"][0]["end"].get<double>(),
              900 * 10 / 1080.0, 1e-12);
}

TEST(ChartConverter, ReadsRealWorldFileQuirks) {
  ConversionReport report;
  Json c = ChartConverter::chart_rpe_to_nvo(load("wild140.json"), &report);
  ASSERT_EQ(c["lines_list"].size(), 3u);
  EXPECT_NEAR(c["bpm_list"][0][1].get<double>(), 220.0, 1e-9);
  EXPECT_EQ(c["bpm_list"][1][0], Json({16, 1, 2}));

  const Json& main = c["lines_list"][0];
  EXPECT_EQ(main["group"], "拆线");
  EXPECT_EQ(main["order"], 3);
  EXPECT_EQ(main["cover"], true);
  ASSERT_EQ(main["events"].size(), 1u);  // trailing nulls dropped
  const Json& layer = main["events"][0];
  // Alpha outside 0..255 is scaled but not clamped: -255 becomes -1.0 and 500 becomes about 1.96.
  // WildFixtureSurvivesBothWays depends on this to get the same numbers back.
  EXPECT_NEAR(layer["alpha"][0]["start_value"].get<double>(), -1.0, 1e-12);
  EXPECT_NEAR(layer["alpha"][0]["end_value"].get<double>(), 500 / 255.0, 1e-12);
  EXPECT_EQ(layer["position_x"][0]["link_group"], -1);
  EXPECT_EQ(layer["position_x"][0]["easing_value"], 3);
  EXPECT_EQ(layer["speed"][0]["easing_mode"], 0);  // speed events carry no easing keys
  EXPECT_EQ(layer["speed"][0]["easing_value"], 1);
  EXPECT_EQ(layer["speed"][0]["end_value"], 10000.0);
  const Json& ext = main["extended_events"];
  EXPECT_EQ(ext["color"][0]["end_value"], Json({255, 128, 0}));
  EXPECT_EQ(ext["text"][0]["start_value"], "你好");
  EXPECT_EQ(ext["scale_x"][0]["easing_value"], 0);  // RPE type 30: none of ours
  const Json& notes = main["notes"];
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0]["above"], true);
  EXPECT_EQ(notes[1]["above"], false);  // 2: only 1 means above
  EXPECT_EQ(notes[1]["fake"], true);
  EXPECT_EQ(notes[1]["offset_y"], -40.0);
  // Note positions use the same 1920 / 1350 factor as the x events, so notes stay in place
  // relative to their line.
  EXPECT_NEAR(notes[1]["position_x"].get<double>(), 1920 * -123.45678901234568 / 1350, 1e-12);
  // Note alpha is divided by 255 like event alpha.
  EXPECT_NEAR(notes[2]["alpha"].get<double>(), 128 / 255.0, 1e-12);
  EXPECT_EQ(notes[2]["type"], 2);

  const Json& ui = c["lines_list"][1];
  EXPECT_EQ(ui["ui_link"], "combonumber");
  EXPECT_EQ(ui["parent"], 0);
  // The factor is kept and also reported, as the list of expected messages below shows.
  EXPECT_EQ(ui["bpm_factor"], 2.0);
  EXPECT_EQ(ui["events"].size(), 2u);  // the empty middle layer moves out
  EXPECT_EQ(c["lines_list"][2]["group"], "Default");
  EXPECT_FALSE(c["lines_list"][2].contains("extended_events"));

  // These are things read differently from what the file says, or worth a warning: an unusual flag
  // value, a tempo factor other than 1, and features of events that the user should look at after
  // importing.
  for (const char* what : {"above值为2", "bpmfactor为2.0", "easingLeft", "paintEvents", "贝塞尔"})
    EXPECT_TRUE(report_has(report, what)) << what << "\n" << report.text();
  // Editor state and the padding lists are expected in every file: not reported.
  for (const char* quiet : {"multiLineString", "inclineEvents", "anchor", "numOfNotes", "Control"})
    EXPECT_FALSE(report_has(report, quiet)) << quiet;
}

// Keys that the file lacks get a default, and each missing key checked here is named in the report
// together with its line.
TEST(ChartConverter, MissingKeysTakeDefaultsAndAreReported) {
  ConversionReport report;
  Json c = ChartConverter::chart_rpe_to_nvo(load("old130.json"), &report);
  const Json& l = c["lines_list"][0];
  EXPECT_EQ(l["group"], "Default");
  EXPECT_EQ(l["cover"], false);
  EXPECT_EQ(l["events"].size(), 2u);  // a null between layers is skipped
  EXPECT_EQ(l["events"][0]["position_y"][0]["easing_value"], 5);
  EXPECT_EQ(l["notes"][0]["offset_y"], 0.0);
  EXPECT_EQ(c["lines_list"][1]["events"][0]["alpha"][0]["start_value"], 0);
  EXPECT_TRUE(report_has(report, "判定线1：判定线没有事件"));
  EXPECT_TRUE(report_has(report, "判定线0：缺少Group"));
  EXPECT_TRUE(report_has(report, "判定线0：缺少isCover"));
  EXPECT_TRUE(report_has(report, "判定线0：缺少yOffset"));

  // Nothing at all where a line or note should be: defaults, no crash.
  Json junk = {{"BPMList", 5},
               {"META", {}},
               {"judgeLineList", {nullptr, 3, {{"notes", {1, Json::object()}}}}}};
  ConversionReport junk_report;
  Json j = ChartConverter::chart_rpe_to_nvo(junk, &junk_report);
  // Entries that are not objects still take up a slot, so later lines keep their index.
  EXPECT_EQ(j["lines_list"].size(), 3u);
  // A "BPMList" that is not a list leaves the chart without a tempo, and 120 bpm from beat 0 is
  // filled in.
  EXPECT_EQ(j["bpm_list"], Json::parse("[[[0,0,1],120.0]]"));
  // The first note is the number 1 and has no fields to read, so its start time falls back to beat
  // 0.
  EXPECT_EQ(j["lines_list"][2]["notes"][0]["start_time"], Json({0, 0, 1}));
  EXPECT_FALSE(junk_report.empty());
}

// An empty string means the document can be taken as an RPE chart; otherwise the text says what is
// wrong. A lone "META" key is not enough, and neither is an array at the top.
TEST(ChartConverter, RecognisesWhatIsNotAnRpeChart) {
  EXPECT_EQ(ChartConverter::rpe_chart_problem(load("wild140.json")), "");
  EXPECT_NE(ChartConverter::rpe_chart_problem(load("other_format.json")), "");
  EXPECT_NE(ChartConverter::rpe_chart_problem(Json::array()), "");
  EXPECT_NE(ChartConverter::rpe_chart_problem({{"META", {}}}), "");
  std::string error;
  // Broken JSON yields an empty result and fills in the message, without an exception reaching the
  // caller.
  EXPECT_FALSE(ChartConverter::parse("{\"a\": ", &error));
  EXPECT_FALSE(error.empty());
}

// Ours -> RPE -> ours keeps every value (alpha to whole 255ths, scaled channels to 1e-9).
TEST(ChartConverter, RoundTripKeepsValues) {
  // The alphas are chosen to be whole 255ths, 0.2 being 51 / 255, because RPE stores whole numbers
  // and a value like 0.5 would come back changed.
  Json layer0 = {{"alpha", {own_event(0.2, 1.0, 0, 5)}},
                 {"position_x", {own_event(-960.0, 123.456, 0, 28)}},
                 {"position_y", {own_event(540.0, -1.5, 1, {0.1, 0.2, 0.3, 0.4})}},
                 {"rotate", {own_event(-90.0, 720.0, 0, 31)}},
                 {"speed", {own_event(10.0, 4.5)}}};
  Json layer1 = {{"position_x", {own_event(1.0, 2.0)}}};
  Json ext = {{"scale_x", {own_event(1.2, 0.0)}},
              {"scale_y", {own_event(2.5, 1.0)}},
              {"color", {own_event(Json({255, 128, 0}), Json({0, 0, 0}))}},
              {"text", {own_event("你好", "")}}};
  Json note = {{"start_time", {2, 1, 4}}, {"end_time", {3, 0, 1}}, {"type", 2},
               {"above", false},          {"alpha", 0.2},          {"fake", true},
               {"position_x", 33.3},      {"size", 1.5},           {"speed", 2.0},
               {"visible_time", 5.0},     {"offset_y", 12.0}};
  // The tap starts at beat 5, after the hold at 2 1/4, and is listed second. Finding it first at
  // the end therefore shows that notes were ordered by kind before time.
  Json tap = note;
  tap["type"] = 1;
  tap["start_time"] = {5, 0, 1};
  tap["end_time"] = {5, 0, 1};
  Json chart = own_chart({own_line({layer0, layer1}, {{"extended_events", ext},
                                                      {"notes", {note, tap}},
                                                      {"ui_link", "pause"},
                                                      {"group", "G"},
                                                      {"order", 2},
                                                      {"parent", 3}})});
  // 4 2/4 is deliberately not in lowest terms; it has to come back as 4 1/2.
  chart["bpm_list"].push_back({{4, 2, 4}, 180.5});
  Json back = ChartConverter::chart_rpe_to_nvo(to_rpe(chart));

  EXPECT_EQ(back["bpm_list"], Json::parse("[[[0,0,1],120.0],[[4,1,2],180.5]]"));
  const Json& l = back["lines_list"][0];
  for (const char* k : {"ui_link", "group", "order", "parent", "cover", "name", "texture"})
    EXPECT_EQ(l[k], chart["lines_list"][0][k]) << k;
  // Compares one channel event by event. Numbers get a tolerance because scaling there and back
  // rounds, while colors and texts must match exactly. A failed ASSERT inside leaves just this
  // lambda, so the other channels are still checked.
  auto same_events = [](const Json& a, const Json& b, const std::string& where) {
    ASSERT_EQ(a.size(), b.size()) << where;
    for (size_t i = 0; i < a.size(); ++i) {
      for (const char* k : {"start_value", "end_value"}) {
        if (a[i][k].is_number())
          EXPECT_NEAR(a[i][k].get<double>(), b[i][k].get<double>(), 1e-9) << where << " " << k;
        else
          EXPECT_EQ(a[i][k], b[i][k]) << where << " " << k;
      }
      EXPECT_EQ(a[i]["start_time"], b[i]["start_time"]) << where;
      // RPE speed events are written without an easing type, so their easing is not compared. The
      // exception depends on the caller passing the channel name as the label.
      if (where != "speed") {
        EXPECT_EQ(a[i]["easing_mode"], b[i]["easing_mode"]) << where;
        EXPECT_EQ(a[i]["easing_value"], b[i]["easing_value"]) << where;
      }
    }
  };
  for (auto& [k, v] : layer0.items()) same_events(v, l["events"][0][k], k);
  same_events(layer1["position_x"], l["events"][1]["position_x"], "layer1");
  for (auto& [k, v] : ext.items()) same_events(v, l["extended_events"][k], k);
  // RPE order: the tap comes before the hold.
  ASSERT_EQ(l["notes"].size(), 2u);
  EXPECT_EQ(l["notes"][0]["type"], 1);
  const Json& h = l["notes"][1];
  for (const char* k : {"start_time", "end_time", "type", "above", "fake"})
    EXPECT_EQ(h[k], note[k]) << k;
  for (const char* k : {"alpha", "position_x", "size", "speed", "visible_time", "offset_y"})
    EXPECT_NEAR(h[k].get<double>(), note[k].get<double>(), 1e-9) << k;
}

// What simulators read: no empty lists, whole-number alpha, reduced times, RPE note order.
TEST(ChartConverter, WritesRpeConventions) {
  // The empty "position_x" list and the empty second layer below must vanish from the output, and
  // ease 4 on the speed event has nowhere to go in RPE.
  Json layer = {{"alpha", {own_event(0.5, 1.0)}},
                {"position_x", Json::array()},
                {"speed", {own_event(1.0, 2.0, 0, 4)}}};
  // 1 6/4 is 2 1/2 and must be written as {2, 1, 2}. The end time has a denominator of 0, so its
  // fraction is dropped and beat 0 remains.
  layer["alpha"][0]["start_time"] = {1, 6, 4};
  layer["alpha"][0]["end_time"] = {0, 9, 0};
  Json tap = {{"start_time", {1, 0, 1}},
              {"end_time", {1, 0, 1}},
              {"type", 1},
              {"above", true},
              {"alpha", 1.0},
              {"fake", false},
              {"position_x", 0.0},
              {"size", 1.0},
              {"speed", 1.0},
              {"visible_time", 999999.0},
              {"offset_y", 0.0}};
  Json hold = tap;
  hold["type"] = 2;
  // The hold starts earliest, at beat 1/2, and sits between the taps in the input, so the expected
  // order of tap, tap, hold matches neither start time nor input order.
  hold["start_time"] = {0, 1, 2};
  Json late_tap = tap;
  late_tap["start_time"] = {3, 0, 1};
  ConversionReport report;
  Json r = to_rpe(own_chart({own_line({layer, Json::object()}, {{"notes", {late_tap, hold, tap}}}),
                             own_line(Json::array())}),
                  &report);
  // A std::function, because the lambda calls itself and needs a name it can capture by reference.
  // The second argument grows into a path, so a failure says where the empty list is.
  std::function<void(const Json&, const std::string&)> no_empty = [&](const Json& j,
                                                                      const std::string& at) {
    if (j.is_array()) {
      EXPECT_FALSE(j.empty()) << at;
    }
    if (j.is_structured())
      for (auto& [k, v] : j.items()) no_empty(v, at + "/" + k);
  };
  no_empty(r, "");
  const Json& l = r["judgeLineList"][0];
  ASSERT_EQ(l["eventLayers"].size(), 1u);
  const Json& a = l["eventLayers"][0]["alphaEvents"][0];
  // 0.5 * 255 is 127.5 and is written as 127.
  EXPECT_EQ(a["start"], 127);
  EXPECT_TRUE(a["start"].is_number_integer());
  EXPECT_EQ(a["startTime"], Json({2, 1, 2}));
  EXPECT_EQ(a["endTime"], Json({0, 0, 1}));
  const Json& sp = l["eventLayers"][0]["speedEvents"][0];
  // Simulators get no easing type on speed events; the lost ease is reported instead.
  EXPECT_FALSE(sp.contains("easingType"));
  EXPECT_TRUE(report_has(report, "速度事件"));
  // This is not the length of "notes": two taps and one hold give 2 here, while the list has three
  // entries.
  EXPECT_EQ(l["numOfNotes"], 2);
  EXPECT_EQ(l["notes"][0]["startTime"], Json({1, 0, 1}));
  EXPECT_EQ(l["notes"][1]["startTime"], Json({3, 0, 1}));
  EXPECT_EQ(l["notes"][2]["type"], 2);
  EXPECT_EQ(l["notes"][0].size(), 11u);
  // A line without layers omits the key, since an empty list would break the rule checked by
  // no_empty.
  EXPECT_FALSE(r["judgeLineList"][1].contains("eventLayers"));
}

// Parts are first cut to whole numbers, so {1.9, 2.7, 3.2} becomes {1, 2, 3}. Then the fraction is
// reduced and carried: 0 5/4 is 1 1/4, and 3 - 1/4 is 2 3/4, which keeps the fraction from being
// negative. A denominator of 0 drops the fraction, and anything that is not a time becomes beat 0.
TEST(ChartConverter, ReducedTimes) {
  struct Case {
    Json in, out;
  } cases[] = {{{1.0, 2.0, 4.0}, {1, 1, 2}},
               {{0, 5, 4}, {1, 1, 4}},
               {{2, 0, 7}, {2, 0, 1}},
               {{3, 1, 0}, {3, 0, 1}},
               {{3, -1, 4}, {2, 3, 4}},
               {{1.9, 2.7, 3.2}, {1, 2, 3}},
               {"bad", {0, 0, 1}}};
  for (const auto& c : cases) EXPECT_EQ(ChartConverter::reduced_time(c.in), c.out) << c.in;
}

// A line splits at its first colon, so values may contain more of them. The space after the colon
// and a trailing carriage return are removed, but the key is left untrimmed, and a repeated key
// takes its last value.
TEST(InfoTxt, ParseRules) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  } cases[] = {{"Name:Song A", "Name", "Song A"},
               {"Name: Song A", "Name", "Song A"},
               {"Name: a: b", "Name", "a: b"},
               {"Name:a:b", "Name", "a:b"},
               {"Name: x\r", "Name", "x"},
               {" Name: x", " Name", "x"},
               {"Name: one\nName: two", "Name", "two"},
               {"Name:", "Name", ""}};
  for (const auto& c : cases) {
    auto m = ChartConverter::parse_info_txt(c.text);
    // This check has to come first: m[key] would insert an empty value for a missing key, and the
    // "Name:" case would then pass without the key having been parsed.
    ASSERT_TRUE(m.count(c.key)) << c.text;
    EXPECT_EQ(m[c.key], c.value) << c.text;
  }
  // Lines without a colon, such as the leading "#", are skipped and are not an error.
  EXPECT_TRUE(ChartConverter::parse_info_txt("#\nno colon here\n").empty());
}

TEST(InfoTxt, InformationMapsBothWays) {
  Json data = {{"artist", "A"},           {"chart", "c.json"},  {"charter", "C"}, {"id", "x"},
               {"illustration", "p.png"}, {"illustrator", "I"}, {"level", "L"},   {"name", "N"},
               {"song", "s.ogg"},         {"offset", -35.7}};
  Json editor = {{"editing", 12.5}, {"last_edit", "2025_01_02_03_04_05"}};
  auto info = ChartConverter::info_nvo_to_rpe(data, editor);
  // The whole text is compared because the order of the keys matters as well. The offset is cut
  // toward zero, so -35.7 becomes -35, and the missing group is written as "Unknow".
  EXPECT_EQ(ChartConverter::get_info_txt(info),
            "#\nComposer: A\nChart: c.json\nCharter: C\nPath: x\nPicture: p.png\nIllustrator: I\n"
            "Level: L\nName: N\nSong: s.ogg\nOffset: -35\nEditTime: 12.5\n"
            "LastEditTime: 2025_01_02_03_04_05\nGroup: Unknow");
  // A title with a line break must not smuggle in a key of its own.
  auto sneaky = ChartConverter::parse_info_txt(
      ChartConverter::get_info_txt({{"Name", "a\nChart: ../x.json"}, {"Chart", "c.json"}}));
  EXPECT_EQ(sneaky["Chart"], "c.json");
  // META is filled from the same info list as the text file, so the already cut offset shows up in
  // both.
  Json meta = ChartConverter::chart_nvo_to_rpe(own_chart(Json::array()), info)["META"];
  EXPECT_EQ(meta["offset"], -35);
  // The names cross over: our "illustration" is the picture file and goes to "background", while
  // META's "illustration" takes the illustrator's name.
  EXPECT_EQ(meta["background"], "p.png");
  EXPECT_EQ(meta["illustration"], "I");
  EXPECT_EQ(meta["composer"], "A");

  std::ifstream f(std::string(ORVALITH_TEST_DATA) + "/rpe/info.txt", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  auto map = ChartConverter::parse_info_txt(ss.str());
  // The offset is handed over in the second argument, beside the parsed text. The result has the
  // same ten keys as the song data at the top of this test.
  Json d = ChartConverter::data_rpe_to_nvo(map, {{"offset", -35}});
  EXPECT_EQ(d["name"], "野生谱面");
  EXPECT_EQ(d["artist"], "某作曲");
  EXPECT_EQ(d["chart"], "114514.json");
  EXPECT_EQ(d["illustrator"], "Unknow");
  EXPECT_EQ(d["offset"], -35);
  EXPECT_EQ(d.size(), 10u);
  // Editing time, last edit and group go into a separate object, apart from the song data. An
  // empty map still yields all three keys with defaults.
  Json e = ChartConverter::editor_data_to_nvo(map);
  EXPECT_EQ(e["editing"], 35.5);
  EXPECT_EQ(e["last_edit"], "2025_8_29_19_31_31_");
  EXPECT_EQ(e["group"], "拆线");
  EXPECT_EQ(ChartConverter::editor_data_to_nvo({}),
            Json::parse(R"({"editing":0.0,"last_edit":"Unknow","group":"Default"})"));
}

// RPE -> ours -> RPE on the wild fixture: the values a simulator reads come back.
TEST(ChartConverter, WildFixtureSurvivesBothWays) {
  Json in = load("wild140.json");
  Json out = to_rpe(ChartConverter::chart_rpe_to_nvo(in));
  const Json& a = in["judgeLineList"][0];
  const Json& b = out["judgeLineList"][0];
  // These are the lists of the first layer that are compared one to one; the input is the
  // reference, so nothing depends on numbers copied into the test.
  for (const char* list : {"alphaEvents", "moveXEvents", "speedEvents"}) {
    const Json& ea = a["eventLayers"][0][list];
    const Json& eb = b["eventLayers"][0][list];
    ASSERT_EQ(ea.size(), eb.size()) << list;
    for (size_t i = 0; i < ea.size(); ++i) {
      for (const char* k : {"start", "end"})
        EXPECT_NEAR(ea[i][k].get<double>(), eb[i][k].get<double>(), 1e-9) << list << i << k;
      EXPECT_EQ(ea[i]["startTime"], eb[i]["startTime"]);
      EXPECT_EQ(ea[i]["linkgroup"], eb[i]["linkgroup"]);
      // Speed events lack these keys on one side or both. Reading a missing type as 1 and missing
      // points as null makes an absent key equal to its default.
      EXPECT_EQ(ea[i].value("easingType", 1), eb[i].value("easingType", 1)) << list << i;
      EXPECT_EQ(ea[i].value("bezierPoints", Json()), eb[i].value("bezierPoints", Json()));
    }
  }
  EXPECT_EQ(b["eventLayers"][0]["alphaEvents"][0]["start"], -255);
  EXPECT_EQ(b["eventLayers"][0]["alphaEvents"][0]["end"], 500);
  EXPECT_EQ(b["extended"]["colorEvents"][0]["end"], Json({255, 128, 0}));
  EXPECT_EQ(b["extended"]["textEvents"][0]["end"], "再见");
  ASSERT_EQ(b["notes"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    for (const char* k : {"positionX", "size", "speed", "yOffset", "visibleTime"})
      EXPECT_NEAR(a["notes"][i][k].get<double>(), b["notes"][i][k].get<double>(), 1e-9) << k;
    // "above" is left out of the exact comparison because the file's 2 cannot come back; it is
    // checked separately below.
    for (const char* k : {"alpha", "isFake", "type", "startTime", "endTime"})
      EXPECT_EQ(a["notes"][i][k], b["notes"][i][k]) << k;
  }
  EXPECT_EQ(b["notes"][1]["above"], 0);  // 2 read as below
  EXPECT_EQ(out["judgeLineList"][1]["attachUI"], "combonumber");
  // Groups are rebuilt in order of first use.
  EXPECT_EQ(out["judgeLineGroup"], Json({"拆线", "Default"}));
  // Line indices are therefore compared with the rebuilt list, not with the ones in the input
  // file.
  EXPECT_EQ(out["judgeLineList"][0]["Group"], 0);
  EXPECT_EQ(out["judgeLineList"][1]["Group"], 1);
}

// Nesting far deeper than any chart: read, converted and written without running out of stack.
TEST(ChartConverter, DeeplyNestedValuesDoNotExhaustTheStack) {
  // At this depth, a function that calls itself once per level would need 200000 nested frames.
  // The nested value is placed where a simple name, flag or group list is expected.
  const int depth = 200000;
  std::string deep = std::string(depth, '[') + std::string(depth, ']');
  std::string text = R"({"BPMList": [], "META": {"offset": 0}, "judgeLineGroup": )" + deep +
                     R"(, "judgeLineList": [{"Name": )" + deep + R"(, "attachUI": )" + deep +
                     R"(, "notes": [{"above": )" + deep + "}]}]}";
  auto doc = ChartConverter::parse(text, nullptr);
  ASSERT_TRUE(doc);
  ConversionReport report;
  Json own = ChartConverter::chart_rpe_to_nvo(*doc, &report);
  // Each nested value is 400000 characters long, so a limit of 10000 shows that none was copied
  // into the chart. The same limit on the report shows that messages do not quote it in full.
  EXPECT_LT(ChartConverter::dump(own).size(), 10000u);
  EXPECT_LT(report.text().size(), 10000u);
  auto info =
      ChartConverter::info_nvo_to_rpe({{"artist", *ChartConverter::parse(deep, nullptr)}}, {});
  // The first info entry is the composer, taken from "artist"; a value that is no usable text is
  // replaced by the default.
  EXPECT_EQ(info[0].second, "Unknow");
}

namespace {

struct Hostile : fixture::ModelTest {};

}  // namespace

// An RPE chart of one line with one change applied: the conversion says so and its result loads.
TEST_F(Hostile, EveryConvertedChartLoadsAndEveryChangeIsReported) {
  // Shared by the charts below. Cases that need it inside their change capture it by reference, so
  // it has to stay alive until the loop is done.
  Json layer = {{"moveXEvents", {rpe_event(1.0, 2.0)}}};
  // An ordinary tap in RPE terms. Cases put a copy into the chart and then spoil one key of that
  // copy, which leaves this one intact for the next case.
  Json tap = {{"above", 1},
              {"alpha", 255},
              {"endTime", {1, 0, 1}},
              {"isFake", 0},
              {"positionX", 10.0},
              {"size", 1.0},
              {"speed", 1.0},
              {"startTime", {1, 0, 1}},
              {"type", 1},
              {"visibleTime", 999999.0},
              {"yOffset", 0.0}};
  // One case changes a fresh chart, names a fragment the report must contain, and may look at the
  // converted chart. A null check skips that last step.
  struct Case {
    const char* what;
    std::function<void(Json& chart)> change;
    const char* reported;
    std::function<void(const Json& own)> check;
  } cases[] = {
      {"denominator 0 in BPMList",
       [](Json& c) {
         c["BPMList"][0]["startTime"] = {0, 1, 0};
       },
       "分母为0",
       [](const Json& o) {
         EXPECT_EQ(o["bpm_list"][0][0], Json({0, 0, 1}));
       }},
      {"denominator 0 in an event",
       [](Json& c) {
         c["judgeLineList"][0]["eventLayers"][0]["moveXEvents"][0]["endTime"] = {2, 3, 0};
       },
       "分母为0", nullptr},
      {"negative bpm",
       [](Json& c) {
         // The bad tempo is removed, and the good one at beat 0 remains. In the next case the only
         // tempo is bad, so removing it empties the list and the 120 bpm default steps in.
         c["BPMList"].push_back({{"bpm", -60.0}, {"startTime", {4, 0, 1}}});
       },
       "已删除这个BPM", [](const Json& o) { EXPECT_EQ(o["bpm_list"].size(), 1u); }},
      {"only a negative bpm", [](Json& c) { c["BPMList"][0]["bpm"] = -1.0; }, "没有BPM",
       [](const Json& o) { EXPECT_EQ(o["bpm_list"][0][1], 120.0); }},
      {"huge value",
       [](Json& c) { c["judgeLineList"][0]["eventLayers"][0]["moveXEvents"][0]["start"] = 1e308; },
       "超出范围",
       [](const Json& o) {
         // The limit holds for the converted number: the result is exactly 1e9, not 1e9 * 1920 /
         // 1350.
         EXPECT_EQ(o["lines_list"][0]["events"][0]["position_x"][0]["start_value"], 1e9);
       }},
      {"huge time",
       [](Json& c) {
         // 1e300 has to be limited before it becomes an integer, since C++ leaves such a
         // conversion undefined.
         c["judgeLineList"][0]["eventLayers"][0]["moveXEvents"][0]["endTime"] = {1e300, 0, 1};
       },
       "超出范围", nullptr},
      {"fifth layer",
       [&](Json& c) {
         // Layers are counted from 0, so the fifth is layer 4 in the message, which also says how
         // many events went with it.
         c["judgeLineList"][0]["eventLayers"] = {layer, layer, layer, layer, layer};
       },
       "事件层4超出本程序的4层，已丢弃（1个事件）",
       [](const Json& o) { EXPECT_EQ(o["lines_list"][0]["events"].size(), 4u); }},
      {"nulls between layers",
       [&](Json& c) {
         // The gap closes and the last layer moves from index 3 to 1. The message names the nulls
         // at 1 and 2 but not the trailing one, which is ordinary padding.
         c["judgeLineList"][0]["eventLayers"] = {layer, nullptr, nullptr, layer, nullptr};
       },
       "第1、2项为null", [](const Json& o) { EXPECT_EQ(o["lines_list"][0]["events"].size(), 2u); }},
      {"tilt",
       [](Json& c) {
         // A real tilt from 0 to 30 is reported, while the padding list of the same name in the
         // fixture file stays quiet.
         c["judgeLineList"][0]["extended"] = {{"inclineEvents", {rpe_event(0.0, 30.0)}}};
       },
       "inclineEvents", nullptr},
      {"control",
       [](Json& c) {
         // The position changes from 2.0 to 1.0 along the control, so this one has an effect that
         // would be lost; the fixture's control lists are not reported.
         c["judgeLineList"][0]["posControl"] = {{{"pos", 2.0}, {"easing", 1}, {"x", 0.0}},
                                                {{"pos", 1.0}, {"easing", 1}, {"x", 9999999.0}}};
       },
       "posControl", nullptr},
      {"anchor",
       [](Json& c) {
         c["judgeLineList"][0]["anchor"] = {0.0, 0.5};
       },
       "anchor", nullptr},
      {"gif", [](Json& c) { c["judgeLineList"][0]["isGif"] = true; }, "isGif", nullptr},
      {"note type 9",
       [&](Json& c) {
         c["judgeLineList"][0]["notes"] = {tap};
         // An unknown type is turned into a tap, type 1, so the note is kept.
         c["judgeLineList"][0]["notes"][0]["type"] = 9;
       },
       "按键类型9", [](const Json& o) { EXPECT_EQ(o["lines_list"][0]["notes"][0]["type"], 1); }},
      {"isFake 2",
       [&](Json& c) {
         c["judgeLineList"][0]["notes"] = {tap};
         c["judgeLineList"][0]["notes"][0]["isFake"] = 2;
       },
       "isFake值为2", nullptr},
      {"no note alpha",
       [&](Json& c) {
         c["judgeLineList"][0]["notes"] = {tap};
         c["judgeLineList"][0]["notes"][0].erase("alpha");
       },
       "缺少alpha", nullptr},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so changes do not add up.
    Json rpe = rpe_chart({rpe_line({layer})});
    c.change(rpe);
    ConversionReport report;
    Json own = ChartConverter::chart_rpe_to_nvo(rpe, &report);
    EXPECT_TRUE(report_has(report, c.reported)) << c.what << "\n" << report.text();
    if (c.check) c.check(own);
    core::PlayScene ps;
    // Converting without an error is not enough: the game's own loader must accept the result too.
    auto loaded = ps.load_chart(own);
    EXPECT_TRUE(loaded) << c.what << ": " << loaded.error;
    // JSON has no infinity or NaN, and the usual writer prints them as null, so this search finds
    // an overflow as well as a value that was not filled in.
    EXPECT_EQ(ChartConverter::dump(own).find("null"), std::string::npos) << c.what;
  }
}

TEST(ChartConverter, OwnToRpeReportsWhatItRoundsDropsOrClamps) {
  Json legacy = own_event(0.0, 1.0);
  legacy.erase("easing_mode");
  legacy.erase("easing_value");
  legacy["use_bezier"] = false;
  legacy["bezier_points"] = {0.0, 0.0, 0.0, 0.0};
  // A legacy number is normally passed through, but 0 is replaced by the linear type 1 and
  // reported.
  legacy["easing_type"] = 0;
  Json far = own_event(1e308, 0.0);
  Json chart = own_chart({own_line({{{"position_x", {far}}, {"rotate", {legacy}}}})});
  // 12.7 loses its fraction in RPE, and "bpm_note" is a key that has no place there; both must be
  // mentioned.
  Json data = {{"name", "n"}, {"offset", 12.7}, {"bpm_note", "kept only here"}};
  ConversionReport report;
  // One report collects the messages of both steps. The info comes first because the chart
  // conversion takes it as input and fills META from it.
  core::InfoList info = ChartConverter::info_nvo_to_rpe(data, {}, &report);
  Json r = ChartConverter::chart_nvo_to_rpe(chart, info, &report);
  const Json& layer = r["judgeLineList"][0]["eventLayers"][0];
  EXPECT_EQ(layer["moveXEvents"][0]["start"], 1e9);
  EXPECT_EQ(layer["rotateEvents"][0]["easingType"], 1);
  EXPECT_EQ(r["META"]["offset"], 12);
  for (const char* what : {"超出范围", "旧缓动编号0", "offset 12.7", "bpm_note"})
    EXPECT_TRUE(report_has(report, what)) << what << "\n" << report.text();
  EXPECT_EQ(ChartConverter::dump(r).find("null"), std::string::npos);
}
