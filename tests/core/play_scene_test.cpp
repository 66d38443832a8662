/*
 * Checks how PlayScene opens a chart folder, keeps its clock and moves its lines. The folder tests
 * write a small chart under a temporary storage root, point Path at it and open the scene, then
 * read the result from the scene and from the globals Game and Note. A failed open has to leave
 * both the disk and Game.bpm_list as they were. The last test loads one chart into two scenes and
 * steps them through the same times, one with helper threads and one without.
 */
#include "core/play_scene.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "core/chart_file.h"
#include "core/paths.h"
#include "core/settings.h"
#include "model_fixture.h"

using namespace core;
using fixture::chart;
using fixture::line;
using fixture::ModelTest;
using fixture::note;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Gives each test its own storage root and a fresh Path and Option. A test that sets
// Path.current_chart opens that folder, otherwise the scene opens test_folder().
struct Folder : ModelTest {
  fs::path root;
  void SetUp() override {
    ModelTest::SetUp();
    root = fs::temp_directory_path() /
           ("orvalith_scene_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / ".Orvalith/charts/testchart");
    std::vector<std::string> args = {"--storage-root", root.string() + "/"};
    Path.configure(args);
    Option.reset();
  }
  void TearDown() override {
    fs::remove_all(root);
    Path.reset();
    ModelTest::TearDown();
  }
  static void write(const fs::path& p, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a scene reads it. A missing parent folder is not reported.
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path test_folder() const { return root / ".Orvalith/charts/testchart"; }
  // Needs dir to exist already. The entries of info go in last, so they replace template values
  // and the default song: {"song", "song.MP3"} changes the name in data.json, while song.ogg is
  // still written.
  void make_chart(const fs::path& dir, const json& c, json info = json::object()) {
    json d = data_template();
    d["song"] = "song.ogg";
    for (auto& [k, v] : info.items()) d[k] = v;
    write(dir / "data.json", dump_json(d));
    write(dir / ".editor", dump_json(editor_data_template()));
    write(dir / "chart.json", c.dump());
    write(dir / "song.ogg", "not really a song");
  }
};

}  // namespace

TEST_F(Folder, OpensTheTestFolderWhenNoChartIsCurrent) {
  make_chart(test_folder(), chart({line({}, {{"notes", {note(1, 1, 1)}}})}), {{"offset", 250}});
  Option.set_value("game", "note_size", 1.5);
  // Plays the part of the song, with position, mix, speed and pause set by hand. It must be
  // attached before open, which hands it the song path, and is declared before ps so that it
  // outlives the scene's pointer.
  ScriptedClock clock;
  PlayScene ps;
  ps.song = &clock;
  auto r = ps.open();
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(Game.PS, nullptr);  // only a screen showing it makes it the scene on screen
  EXPECT_EQ(ps.offset, 250);
  EXPECT_EQ(ps.lines_list.size(), 1u);
  EXPECT_EQ(Note::global_size, 1.5);
  EXPECT_EQ(clock.song_path, (test_folder() / "song.ogg").string());
  EXPECT_GE(clock.starts, 1);

  // Clock: song position + (mix - offset) * pitch while playing.
  clock.pos = 10;
  clock.mix = 0.01;
  ps.process(1.0 / 60);
  EXPECT_NEAR(Game.current_time, 10 + 0.01 - 0.25, 1e-12);
  EXPECT_TRUE(Note::make_effect_sound);
  clock.speed = 2;
  // The offset is in milliseconds and the clock in seconds, and at double speed the offset weighs
  // double: 10 + (0 - 0.5) * 2 = 9.
  ps.offset = 500;
  clock.mix = 0;
  ps.process(1.0 / 60);
  EXPECT_NEAR(Game.current_time, 9.0, 1e-12);
  // Paused: the clock keeps what the editor gave it.
  clock.is_paused = true;
  Game.current_time = 3.5;
  ps.process(1.0 / 60);
  EXPECT_EQ(Game.current_time, 3.5);
  EXPECT_FALSE(Note::make_effect_sound);
  Game.current_time = 30;
  // The skip starts from Game.current_time, not from the song's own position: 30 + 5 = 35,
  // although clock.pos was last set to 10.
  ps.skip_press();
  EXPECT_EQ(clock.pos, 35);
  // Settings are followed while open.
  Option.set_value("game", "hit_sound_volume", 0.3);
  EXPECT_DOUBLE_EQ(Note::sound_volume, 0.3);
}

// The extension check is case sensitive: the file exists under the very name data.json gives, yet
// the song stays unloaded. That alone does not fail the open.
TEST_F(Folder, SongsLoadOnlyByTheirExactExtension) {
  make_chart(test_folder(), chart({line()}), {{"song", "song.MP3"}});
  write(test_folder() / "song.MP3", "x");
  ScriptedClock clock;
  PlayScene ps;
  ps.song = &clock;
  ASSERT_TRUE(ps.open());
  EXPECT_FALSE(clock.is_loaded);
}

TEST_F(Folder, BadFilesFailNamingFileAndKeyAndChangeNothing) {
  fs::path dir = root / ".Orvalith/charts/c1";
  fs::create_directories(dir);
  json good = chart({line({}, {{"notes", {note(1, 1, 1)}}})});
  make_chart(dir, good);
  Path.current_chart = dir.string();
  PlayScene ps;
  ASSERT_TRUE(ps.open());
  ASSERT_EQ(ps.lines_list.size(), 1u);
  // Taken after a good open, so a bad chart that got as far as setting its tempo would show up as
  // a difference below.
  BpmList before = Game.bpm_list;

  std::string text = good.dump();
  json two_numbers = good, slow_bpm = good, string_list = good, no_key = good, huge = good,
       bad_bpm = good, bad_note = good;
  two_numbers["lines_list"][0]["events"][0]["speed"][0]["start_time"] = {1, 2};
  slow_bpm["bpm_list"] = {{{0, 0, 1}, 5e-324}};  // a beat lasts longer than any double
  string_list["lines_list"][0]["events"] = "layers";
  no_key["lines_list"][0].erase("parent");
  // The entries are plain zeros, not lines, so the expected message also shows that the length is
  // checked before the entries are read.
  huge["lines_list"] = json::array();
  for (int i = 0; i < 100001; ++i) huge["lines_list"].push_back(0);
  bad_bpm["bpm_list"] = {{{0, 0, 1}, 0}};
  bad_note["lines_list"][0]["notes"][0].erase("speed");
  struct Case {
    std::string file, text, says;
  } cases[] = {
      {"chart.json", text.substr(0, text.size() / 2), "not valid JSON"},
      {"chart.json", "", "not valid JSON"},
      {"chart.json", "[1, 2]", "chart map"},
      {"chart.json", two_numbers.dump(), "lines_list[0].events[0].speed[0].start_time"},
      {"chart.json", slow_bpm.dump(), "bpm_list[0]: bpm too small"},
      {"chart.json", string_list.dump(), "lines_list[0].events: expected a list"},
      {"chart.json", no_key.dump(), "lines_list[0].parent: missing"},
      {"chart.json", huge.dump(), "lines_list: more than"},
      {"chart.json", bad_bpm.dump(), "bpm_list[0]"},
      {"chart.json", bad_note.dump(), "lines_list[0].notes[0].speed: missing"},
      {"data.json", "{\"chart\": 3}", "data.json: chart: expected a text"},
      {"data.json", "{nope", "data.json: not valid JSON"},
      {"data.json", dump_json([] {
         json d = data_template();
         d["chart"] = "../../elsewhere.json";
         return d;
       }()),
       "chart: not a file name"},
      {".editor", "[]", ".editor: expected a map"},
  };
  for (auto& c : cases) {
    // Rewriting all the files first leaves one bad file per case, so the error can be pinned to
    // it.
    make_chart(dir, good);
    write(dir / c.file, c.text);
    auto before_files = [&] {
      std::map<std::string, std::string> m;
      for (auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        m[e.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      return m;
    };
    auto files = before_files();
    PlayScene other;
    auto r = other.open();
    EXPECT_FALSE(r) << c.file << " " << c.says;
    EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error << " / " << c.says;
    EXPECT_NE(r.error.find(c.file), std::string::npos) << r.error;
    EXPECT_EQ(before_files(), files);  // nothing on disk changed
    EXPECT_EQ(Game.bpm_list, before);
  }
  // A missing file is a failure too.
  make_chart(dir, good);
  fs::remove(dir / "chart.json");
  PlayScene missing;
  auto r = missing.open();
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("chart.json"), std::string::npos);
}

namespace {
struct Jumps : ModelTest {};
}  // namespace

// Lines are shared among threads, also when the clock jumps; parents before and after their
// children, eased channels and the effects placed on the lines must come out as on one thread.
TEST_F(Jumps, LinesMovedOnThreadsComeOutAsOnOne) {
  using fixture::ev;
  json lines = json::array();
  const int count = 80;  // enough lines for the helpers to share
  for (int i = 0; i < count; ++i) {
    // The easing numbers run over 1 to 28, in order for position_x and in another order for
    // position_y, since 5 and 28 share no factor. With 80 lines, both channels use every one of
    // them.
    json layer = {{"position_x", {ev(0, 10, i, i * 3, i % 28 + 1)}},
                  {"position_y", {ev(0, 6, 0, 100 + i, (i * 5) % 28 + 1)}},
                  {"rotate", {ev(2, 9, 0, 90 + i, 2)}},
                  {"alpha", {ev(0, 1, 255, 255)}},
                  {"speed", {ev(0, 10, 10, 10 + i)}}};
    json notes = json::array();
    for (int k = 0; k < 4; ++k)
      notes.push_back(note(1 + k % 4, 1 + k * 2.5 + i * 0.01, 1 + k * 2.5 + i * 0.01));
    int parent = i % 3 == 1 && i + 1 < count ? i + 1 : (i % 3 == 2 ? i - 2 : -1);
    lines.push_back(line(layer, {{"notes", notes}, {"parent", parent}}));
  }
  const json c = chart(lines);
  PlayScene one, four;
  ASSERT_TRUE(one.load_chart(c));
  ASSERT_TRUE(four.load_chart(c));
  // The lines and the scene's sorted list hold the very same notes.
  std::set<const Note*> listed;
  for (auto& n : one.notes_list) listed.insert(n.get());
  // Counts the notes that are in the list by address and whose from_line_node points back at their
  // line. A copied note would be missed and leave the count short.
  std::size_t on_lines = 0;
  for (auto& l : one.lines_list)
    for (auto& n : l->notes) on_lines += listed.count(n.get()) && n->from_line_node == l.get();
  EXPECT_EQ(on_lines, one.notes_list.size());
  EXPECT_EQ(listed.size(), 4u * count);
  // Each line holds its own notes in time order, as the chart gives them.
  for (int i = 0; i < count; ++i) {
    const auto& notes = one.lines_list[i]->notes;
    ASSERT_EQ(notes.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(notes[k]->start_time_second, 1 + k * 2.5 + i * 0.01, 1e-9) << i << " " << k;
      EXPECT_EQ(notes[k]->type, 1 + k % 4);
    }
  }
  one.set_frame_helpers(0);
  four.set_frame_helpers(3);
  // Jumps ahead to 8.5, moves on one frame, goes back to 3.2, then past the last event end at 10
  // and back again, so state kept from the previous frame is tried in both directions.
  for (double t : {0.0, 8.5, 8.5 + 1.0 / 60, 3.2, 3.2 + 1.0 / 60, 11.0, 0.5, 6.0}) {
    SCOPED_TRACE(t);
    Game.current_time = t;
    one.update_model(1.0 / 60);
    four.update_model(1.0 / 60);
    for (int i = 0; i < count; ++i) {
      const JudgeLine &a = *one.lines_list[i], &b = *four.lines_list[i];
      const double av[] = {a.position_x, a.position_y, a.angle,          a.cos_angle, a.sin_angle,
                           a.alpha,      a.x,          a.floor_position, a.scale_x};
      const double bv[] = {b.position_x, b.position_y, b.angle,          b.cos_angle, b.sin_angle,
                           b.alpha,      b.x,          b.floor_position, b.scale_x};
      // Compared without tolerance: sharing out the lines may change which thread computes a
      // value, but not the arithmetic behind it.
      for (int k = 0; k < 9; ++k) EXPECT_EQ(av[k], bv[k]) << "line " << i << " field " << k;
    }
    EXPECT_EQ(one.combo, four.combo);
    ASSERT_EQ(one.effects.size(), four.effects.size());
    for (std::size_t e = 0; e < one.effects.size(); ++e) {
      EXPECT_EQ(one.effects[e].x, four.effects[e].x) << e;
      EXPECT_EQ(one.effects[e].y, four.effects[e].y) << e;
    }
    one.effects.clear();
    four.effects.clear();
  }
  // Children sit in their parents' turned frames: line 1 under a later parent, 2 an earlier one.
  for (int i : {1, 2}) {
    const JudgeLine& l = *four.lines_list[i];
    // l.x * k() is the line's own offset, scaled. A position_x equal to it would mean the parent's
    // frame was left out.
    EXPECT_NE(l.position_x, l.x * four.k()) << i;
  }
}
