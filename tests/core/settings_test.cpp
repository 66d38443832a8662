/*
 * Checks the settings store, the message list, the folder lookup and the file helpers against real
 * files in temporary folders. Settings go out through save_file and come back through load_file,
 * with listeners told of each value, and a file with bad lines leaves a warning in DebugLayer.
 * Option and DebugLayer are globals shared by the tests, so the fixture resets them and points
 * Option at a new folder before anything is read or written.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/file_io.h"
#include "core/messages.h"
#include "core/paths.h"

namespace fs = std::filesystem;

namespace {

// The process id and the object's own address make the name, so folders alive at the same time do
// not collide. The folder and its contents go with the object.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("orv_settings_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Option.reset();
    DebugLayer.reset();
    // The path is set after the reset, because a reset does not keep it; tests that reset again
    // set it again.
    Option.set_file_path((dir.path / "options.cfg").string());
  }
  void TearDown() override { Option.reset(); }
  TempDir dir;
};

}  // namespace

TEST_F(SettingsTest, ReadsDefaultsExtraAndFallbacks) {
  EXPECT_EQ(Option.get_number("game", "note_size"), 1.0);
  EXPECT_EQ(Option.get_number("editor", "auto_save"), 120.0);
  EXPECT_EQ(Option.get_text("extra", "current_skin", "d"), "d");
  // Unknown sorts read extra data by id alone.
  Option.set_value("extra", "current_skin", std::string("/skins/a"));
  EXPECT_EQ(Option.get_text("whatever", "current_skin"), "/skins/a");
  // A sort/id the table does not know is stored under sort_id, not in extra.
  Option.set_value("game", "mystery", 3.0);
  EXPECT_EQ(Option.values.count("game_mystery"), 1u);
  EXPECT_EQ(Option.extra_data.count("mystery"), 0u);
}

TEST_F(SettingsTest, SetValueAlwaysNotifies) {
  int calls = 0;
  int h = Option.add_listener(
      [&](const std::string& sort, const std::string& id, const core::OptionValue& v) {
        EXPECT_EQ(sort, "game");
        EXPECT_EQ(id, "note_size");
        EXPECT_EQ(std::get<double>(v), 1.0);
        ++calls;
      });
  Option.set_value("game", "note_size", 1.0);  // unchanged, still notifies
  Option.set_value("game", "note_size", 1.0);
  EXPECT_EQ(calls, 2);
  Option.remove_listener(h);
  Option.set_value("game", "note_size", 1.0);
  EXPECT_EQ(calls, 2);
}

TEST_F(SettingsTest, SaveAndLoadRoundTripNotifyingPerKey) {
  Option.set_value("game", "view_size", 1.5);
  Option.set_value("general", "debug_info_fade_time", 0.75);
  Option.set_value("extra", "current_skin", std::string("/a \"quoted\" path"));
  Option.set_value("game", "unknown_key", 9.0);  // kept in memory, not written
  ASSERT_TRUE(Option.save_file());
  std::string text = *core::read_file(Option.file_path());
  // A setting nobody touched is written too, with its default, and a whole number has no decimal
  // point.
  EXPECT_NE(text.find("[editor]\nauto_save=120\n"), std::string::npos);
  EXPECT_NE(text.find("view_size=1.5\n"), std::string::npos);
  EXPECT_EQ(text.find("unknown_key"), std::string::npos);

  std::string path = Option.file_path();
  Option.reset();
  Option.set_file_path(path);
  int calls = 0;
  // Added after the reset and just before loading, so the count holds only what load_file sends
  // out.
  Option.add_listener([&](auto&&...) { ++calls; });
  ASSERT_TRUE(Option.load_file());
  EXPECT_EQ(calls, 6);  // five settings + one extra key
  EXPECT_EQ(Option.get_number("game", "view_size"), 1.5);
  EXPECT_EQ(Option.get_number("general", "debug_info_fade_time"), 0.75);
  EXPECT_EQ(Option.get_text("extra", "current_skin"), "/a \"quoted\" path");
}

TEST_F(SettingsTest, BadLinesAreSkippedReportedOnceAndKeptAsBad) {
  EXPECT_FALSE(Option.load_file());  // missing: nothing changes, nothing said
  EXPECT_TRUE(DebugLayer.all.empty());
  // The expected numbers show how far a bad line reaches; 1.78 and 1 are the defaults. A bad value
  // or a missing equals sign costs that line alone. A key before any section is skipped, and so is
  // one below an unclosed header, until the next proper header.
  struct Case {
    const char* text;
    double view_size, note_size;
  } cases[] = {
      {"[game]\nview_size=1.2\nnote_size=abc\n", 1.2, 1},
      {"view_size=1.2\n[game]\nnote_size=1.5\n", 1.78, 1.5},
      {"[game\nview_size=1.2\n[game]\nnote_size=1.5\n", 1.78, 1.5},
      {"[game]\nview_size\nnote_size=0.8\n", 1.78, 0.8},
  };
  for (const auto& c : cases) {
    Option.reset();
    DebugLayer.reset();
    Option.set_file_path((dir.path / "options.cfg").string());
    std::ofstream(Option.file_path(), std::ios::trunc) << c.text;
    EXPECT_FALSE(Option.load_file()) << c.text;
    EXPECT_FALSE(Option.load_file()) << c.text;
    EXPECT_EQ(Option.get_number("game", "view_size"), c.view_size) << c.text;
    EXPECT_EQ(Option.get_number("game", "note_size"), c.note_size) << c.text;
    ASSERT_EQ(DebugLayer.all.size(), 1u) << c.text;  // twice loaded, once said
    EXPECT_EQ(DebugLayer.all.front().type, "warn");
    // The save that follows keeps the user's text beside the new file.
    ASSERT_TRUE(Option.save_file());
    EXPECT_EQ(*core::read_file(Option.file_path() + ".bad"), c.text);
    EXPECT_TRUE(Option.load_file()) << "the rewritten file parses";
    EXPECT_EQ(Option.get_number("game", "note_size"), c.note_size) << c.text;
  }
}

TEST_F(SettingsTest, SaveMakesAMissingFolder) {
  Option.set_file_path((dir.path / "fresh" / "home" / "options.cfg").string());
  Option.set_value("game", "note_size", 1.25);
  ASSERT_TRUE(Option.save_file());
  // Memory is changed away from 1.25 so that the value read below can only have come from the
  // file.
  Option.set_value("game", "note_size", 1.0);
  EXPECT_TRUE(Option.load_file());
  EXPECT_EQ(Option.get_number("game", "note_size"), 1.25);
}

TEST_F(SettingsTest, MessagesNewestFirstWithFadeTimeAtAdding) {
  DebugLayer.add_text("a");
  Option.set_value("general", "debug_info_fade_time", 2.5);
  DebugLayer.add_text("b", "warn");
  DebugLayer.add_text("c", "error");
  DebugLayer.add_text("d", "other");
  // The newest message is at index 0, so "a" is at 3. It keeps the 5.0 it was added with, although
  // the fade time became 2.5 before "b". An unknown type gets white.
  ASSERT_EQ(DebugLayer.all.size(), 4u);
  EXPECT_EQ(DebugLayer.all[0].text, "d");
  EXPECT_EQ(DebugLayer.all[0].color, 0xffffffu);
  EXPECT_EQ(DebugLayer.all[1].color, 0xff4500u);
  EXPECT_EQ(DebugLayer.all[2].color, 0xffff00u);
  EXPECT_EQ(DebugLayer.all[2].life, 2.5);
  EXPECT_EQ(DebugLayer.all[3].life, 5.0);
  // Each position is the one before plus that message's height plus 20, starting at 5: 5 + 30 + 20
  // = 55, then 55 + 50 + 20 = 125.
  auto ys = core::DebugLayerService::stack_positions({30, 50, 30});
  EXPECT_EQ(ys, (std::vector<double>{5, 55, 125}));
}

TEST(PathsTest, OptionsAndEnvironmentDecideTheFolders) {
  TempDir dir;
  core::PathService p;
  // Options are taken as two words or joined by an equals sign, and configure removes them from
  // args, leaving the plain words in order.
  std::vector<std::string> args = {"state", "--storage-root", dir.path.string(), "x",
                                   "--data-dir=" + (dir.path / "data").string()};
  p.configure(args);
  EXPECT_EQ(args, (std::vector<std::string>{"state", "x"}));
  EXPECT_EQ(p.storage_root, dir.path.string() + "/");
  EXPECT_EQ(p.file_path, (dir.path / "data").string() + "/");
  EXPECT_EQ(p.options_file(), p.file_path + "options.cfg");
  EXPECT_EQ(p.chart_folder(), p.file_path + "charts/testchart/");
  p.current_chart = "/x/charts/a";
  EXPECT_EQ(p.chart_folder(), "/x/charts/a/");

  std::vector<std::string> none;
  // The data folder given to the first call must not outlive it: without the option the path is
  // derived from the storage root again.
  p.configure(none);  // storage root from the environment or home: data dir inside it
  EXPECT_EQ(p.file_path, p.storage_root + ".Orvalith/");

  args = {"--storage-root", dir.path.string()};
  p.configure(args);
  EXPECT_TRUE(p.check_dir("charts/"));
  EXPECT_TRUE(fs::is_directory(dir.path / ".Orvalith" / "charts"));
}

TEST(FileIoTest, AtomicWriteReplacesWholeOrLeavesOldFile) {
  TempDir dir;
  std::string f = (dir.path / "a.json").string();
  ASSERT_TRUE(core::write_file_atomic(f, "old"));
  ASSERT_TRUE(core::write_file_atomic(f, "new content"));
  EXPECT_EQ(*core::read_file(f), "new content");
  std::string err;
  // Unlike save_file, this call does not create a missing parent folder; it fails and fills err.
  EXPECT_FALSE(core::write_file_atomic((dir.path / "missing" / "b").string(), "x", &err));
  EXPECT_NE(err.find("cannot write"), std::string::npos);
  EXPECT_FALSE(core::read_file((dir.path / "nope").string(), &err));
  EXPECT_NE(err.find("nope"), std::string::npos);
  // No temporaries left behind.
  int files = 0;
  for (auto& e : fs::directory_iterator(dir.path)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}
