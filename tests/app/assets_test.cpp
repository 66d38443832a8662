// The committed built-in assets: present, decodable headers, and the keys the loaders need.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "core/beat_time.h"
#include "core/note.h"
#include "core/play_scene.h"

namespace {

// Checks the shipped assets straight from the source directory: first as raw bytes and JSON, then
// by playing the demo chart. The small readers at the top report a bad file through their return
// value (an empty string, ok false, discarded JSON), so the test that called them can fail with
// the file's name. The last test loads the same chart into core::PlayScene and moves a scripted
// clock through it frame by frame. It works on the global Game and on state shared by all notes,
// so it resets both before it starts and again at its end.
const std::string kAssets = std::string(ORVALITH_SOURCE_DIR) + "/assets/";
const std::string kSkin = kAssets + "images/skins/nvo/";
const std::string kChart = kAssets + "charts/testchart/";

// A file that cannot be opened gives an empty string, not an error, so a missing asset shows up as
// a failed comparison in the caller.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Png {
  bool ok = false;
  uint32_t w = 0, h = 0;
};

// The uint8_t casts matter: char may be signed, and a byte such as 0x80 would otherwise spread its
// sign over the higher bits. Bytes 00 00 07 80 give 0x780, which is 1920. The caller makes sure
// that at + 3 is inside the string.
uint32_t be32(const std::string& d, size_t at) {
  return (uint32_t(uint8_t(d[at])) << 24) | (uint32_t(uint8_t(d[at + 1])) << 16) |
         (uint32_t(uint8_t(d[at + 2])) << 8) | uint32_t(uint8_t(d[at + 3]));
}

// Signature, then IHDR first with its size; that is what decoders check before anything else.
Png read_png_header(const std::string& path) {
  std::string d = slurp(path);
  Png p;
  // 33 bytes are the 8 of the signature and the 25 of a whole IHDR chunk: length 4, type 4, data
  // 13, checksum 4. That puts the type at 12, the width at 16 and the height at 20. The size is
  // tested first because compare throws when its start lies past the end.
  if (d.size() < 33 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || d.compare(12, 4, "IHDR") != 0)
    return p;
  p.w = be32(d, 16);
  p.h = be32(d, 20);
  // Finding the IDAT and IEND names catches a file cut short after its header. The pixels are not
  // decoded.
  p.ok = p.w > 0 && p.h > 0 && d.find("IDAT") != std::string::npos &&
         d.find("IEND") != std::string::npos;
  return p;
}

// With exceptions off, text that does not parse gives a discarded value, for which is_object() is
// false; hence the is_object assertions before keys are read.
nlohmann::json read_json(const std::string& path) {
  return nlohmann::json::parse(slurp(path), nullptr, /*allow_exceptions=*/false);
}

// A beat is [whole, numerator, denominator]: [3, 1, 2] is 3.5. A denominator of 0 or less drops
// the fraction instead of dividing by it.
double beats(const nlohmann::json& t) {
  return t[0].get<double>() + (t[2].get<int>() > 0 ? t[1].get<double>() / t[2].get<int>() : 0.0);
}

}  // namespace

TEST(Assets, SkinPackHasEveryFileAndKey) {
  for (const char* kind : {"tap", "hold", "flick", "drag"}) {
    for (const std::string suffix : {".png", "m.png"}) {
      Png p = read_png_header(kSkin + kind + suffix);
      EXPECT_TRUE(p.ok) << kind << suffix;
    }
    // The loader falls back to the default pack's .ogg, so the default pack must have them.
    EXPECT_EQ(slurp(kSkin + kind + ".ogg").substr(0, 4), "OggS") << kind;
  }
  nlohmann::json data = read_json(kSkin + "data.json");
  ASSERT_TRUE(data.is_object());
  for (const char* key : {"name", "author", "hold_atlas", "hold_atlas_mh", "effect_grid",
                          "effect_duration", "effect_scale"})
    EXPECT_TRUE(data.contains(key)) << key;

  // Hold cuts must leave a body band inside the image they cut.
  for (auto [file, key] :
       {std::pair{"hold.png", "hold_atlas"}, std::pair{"holdm.png", "hold_atlas_mh"}}) {
    Png p = read_png_header(kSkin + file);
    ASSERT_TRUE(p.ok) << file;
    int tail = data[key][0], head = data[key][1];
    EXPECT_GT(tail, 0) << file;
    EXPECT_GT(head, 0) << file;
    // Strictly less, so at least one row is left between the cuts: 40 and 59 pass on an image 100
    // high, 40 and 60 do not.
    EXPECT_LT(tail + head, int(p.h)) << file;
  }
  // Notes of one kind share a base size taken from the normal image: the multi-hit image is the
  // same note with a rim around it, never narrower.
  for (const char* kind : {"tap", "hold", "flick", "drag"}) {
    Png n = read_png_header(kSkin + kind + ".png"),
        m = read_png_header(kSkin + std::string(kind) + "m.png");
    EXPECT_GE(m.w, n.w) << kind;
  }

  Png fx = read_png_header(kSkin + "effect.png");
  ASSERT_TRUE(fx.ok);
  int cols = data["effect_grid"][0], rows = data["effect_grid"][1];
  // Asserted rather than expected, because the remainders below would divide by zero.
  ASSERT_GT(cols, 0);
  ASSERT_GT(rows, 0);
  // The sheet must split into whole cells: a width of 1280 suits 5 columns of 256, while 6 columns
  // would leave 2 pixels over.
  EXPECT_EQ(fx.w % cols, 0u);
  EXPECT_EQ(fx.h % rows, 0u);
  EXPECT_GT(data["effect_duration"].get<double>(), 0.0);
  EXPECT_TRUE(read_png_header(kSkin + "particle.png").ok);
}

TEST(Assets, LineAndInterfaceImages) {
  Png line = read_png_header(kAssets + "images/line.png");
  ASSERT_TRUE(line.ok);
  EXPECT_GE(line.w, 1920u);  // wider than the view, so a turned line still crosses it
  // The line must also be thin: at a width of 1920 it may be 38 high (50 * 38 = 1900) but not 39
  // (1950).
  EXPECT_GT(line.w, 50 * line.h);
  for (const char* f :
       {"images/ui/pause.png", "images/ui/skip.png", "images/ui/logo.png", "images/ui/logo_bg.png",
        "images/ui/file.png", "images/event.png", "images/ui/editor/editor_pause1.png",
        "images/ui/editor/editor_pause2.png", "images/ui/editor/click.png",
        "images/ui/editor/hold.png", "images/ui/editor/flick.png", "images/ui/editor/drag.png",
        "images/ui/editor/editor_note.png", "images/ui/editor/editor_event.png",
        "images/ui/editor/editor_select_single.png", "images/ui/editor/editor_select_multiple.png"})
    EXPECT_TRUE(read_png_header(kAssets + f).ok) << f;
}

TEST(Assets, DemoChartIsComplete) {
  nlohmann::json info = read_json(kChart + "data.json");
  ASSERT_TRUE(info.is_object());
  for (const char* key : {"name", "artist", "charter", "illustrator", "level", "id", "song",
                          "illustration", "chart", "offset"})
    EXPECT_TRUE(info.contains(key)) << key;
  EXPECT_EQ(info["id"], "testchart");
  EXPECT_EQ(slurp(kChart + info["song"].get<std::string>()).substr(0, 4), "OggS");
  Png ill = read_png_header(kChart + info["illustration"].get<std::string>());
  // Multiplying across tests for exactly 16:9 without rounding: 1920 * 9 and 1080 * 16 are both
  // 17280.
  EXPECT_TRUE(ill.ok && ill.w * 9 == ill.h * 16) << ill.w << "x" << ill.h;

  nlohmann::json editor = read_json(kChart + ".editor");
  for (const char* key : {"editing", "last_edit", "group"})
    EXPECT_TRUE(editor.contains(key)) << key;

  const std::string text = slurp(kChart + info["chart"].get<std::string>());
  nlohmann::json chart = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(chart.is_object());
  // Exactly what our own writer produces: keys sorted, one tab per level.
  EXPECT_EQ(text, chart.dump(1, '\t') + "\n");
  ASSERT_FALSE(chart["bpm_list"].empty());
  const auto& lines = chart["lines_list"];
  ASSERT_TRUE(lines.is_array());

  std::set<std::pair<int, bool>> kinds_sides;
  // Declared outside the loop over lines, so notes on different lines that start on the same beat
  // are counted together.
  std::map<double, int> at_time;
  bool has_child = false, has_score = false, has_text = false, has_colour = false,
       has_scale = false;
  bool has_ramp = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto& l = lines[i];
    for (const char* key : {"name", "group", "texture", "parent", "order", "cover", "ui_link"})
      ASSERT_TRUE(l.contains(key)) << "line " << i << " " << key;
    int parent = l["parent"];
    // A parent is -1 for none or an index into lines_list, and a line may not name itself.
    EXPECT_TRUE(parent >= -1 && parent < int(lines.size()) && parent != int(i)) << "line " << i;
    has_child |= parent >= 0;
    has_score |= l["ui_link"] == "score";
    for (const auto& layer : l.value("events", nlohmann::json::array()))
      for (const auto& e : layer.value("speed", nlohmann::json::array()))
        has_ramp |= e["start_value"] != e["end_value"];
    if (l.contains("extended_events")) {
      const auto& x = l["extended_events"];
      has_text |= x.contains("text");
      has_colour |= x.contains("color");
      has_scale |= x.contains("scale_x") || x.contains("scale_y");
    }
    for (const auto& n : l.value("notes", nlohmann::json::array())) {
      for (const char* key : {"start_time", "end_time", "type", "above", "alpha", "fake",
                              "position_x", "size", "speed", "visible_time", "offset_y"})
        ASSERT_TRUE(n.contains(key)) << "line " << i << " " << key;
      int type = n["type"];
      // Type 2 alone has a length; the other types must end on the beat they start on.
      double s = beats(n["start_time"]), e = beats(n["end_time"]);
      if (type == 2)
        EXPECT_GT(e, s);
      else
        EXPECT_EQ(e, s);
      kinds_sides.insert({type, n["above"].get<bool>()});
      // Doubles work as keys here because equal fractions divide to the same value: 1/2 and 2/4
      // are both 0.5.
      ++at_time[s];
    }
  }
  EXPECT_TRUE(has_child && has_score && has_text && has_colour && has_scale && has_ramp);
  for (int type = 1; type <= 4; ++type)
    for (bool above : {true, false})
      EXPECT_TRUE(kinds_sides.count({type, above})) << type << " " << above;
  int multi = 0;
  for (auto& [t, count] : at_time) multi += count > 1;
  EXPECT_GT(multi, 0);
}

// The demo chart played through the model from start to end as the song would drive it: every note
// is hit once with its sound, lines stay in the view while they show, and the score is carried.
TEST(Assets, DemoChartPlaysThroughTheModel) {
  Game.reset();
  core::Note::reset_shared();
  core::ScriptedClock clock;
  core::PlayScene ps;
  // The scene and the clock are borrowed by pointer. The clock is declared before the scene and so
  // outlives it.
  Game.PS = &ps;
  ps.song = &clock;
  auto loaded = ps.load_chart_file(kChart + "testchart.json");
  ASSERT_TRUE(loaded) << loaded.error;

  nlohmann::json chart = read_json(kChart + "testchart.json");
  // Counted from the raw JSON, apart from the loader, so a note lost while loading makes the two
  // counts differ.
  int notes = 0;
  for (const auto& l : chart["lines_list"])
    notes += int(l.value("notes", nlohmann::json::array()).size());
  EXPECT_EQ(ps.notes_num, notes);
  int multi = 0;
  for (const auto& n : ps.notes_list) multi += n->is_multiple;
  EXPECT_GT(multi, 0);
  bool carries_score = false;
  for (const auto& l : ps.lines_list)
    carries_score |= l->has_attach_ui && l->attach_ui_name == "score";
  EXPECT_TRUE(carries_score);

  const double end = 45.0, dt = 1.0 / 60;
  // Half of a 1920 by 1080 view with a margin of 100, the width scaled by the scene's k();
  // vertically the limit is 640.
  const double half_w = 960 * ps.k() + 100, half_h = 540 + 100;
  for (int frame = 0; frame * dt < end; ++frame) {
    // The position is worked out from the frame number, not summed, so rounding does not build up
    // over the 2700 frames. It is set before process, which then runs with the clock at this
    // frame's time.
    clock.pos = frame * dt;
    ps.process(dt);
    for (const auto& l : ps.lines_list) {
      // Nearly invisible lines may wander off the view, and lines that carry an interface element
      // are not held to it either.
      if (l->alpha < 0.05 || l->has_attach_ui) continue;
      ASSERT_LT(std::abs(l->position_x), half_w) << "line " << l->id << " at " << clock.pos;
      ASSERT_LT(std::abs(l->position_y), half_h) << "line " << l->id << " at " << clock.pos;
    }
  }
  EXPECT_EQ(ps.combo, ps.notes_num);
  EXPECT_EQ(ps.sounds_started, std::uint64_t(notes));
  EXPECT_EQ(ps.score_text, "1000000");
  Game.reset();
  core::Note::reset_shared();
}
