/*
 * Checks how earlier states of a chart folder are kept, limited and restored. A save here takes
 * two steps in a fixed order: keep_version copies what is on disk, then write_save replaces it, so
 * the newest version is one save behind the folder. Each save has its own number in the chart
 * text, which lets kept() tell by content which save a version came from.
 */
#include "core/versions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/files.h"
#include "core/beat_time.h"
#include "core/chart_file.h"

namespace fs = std::filesystem;

namespace {

// A chart folder whose files say which "save" wrote them.
struct VersionsTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    Game.reset();
    dir = fs::temp_directory_path() /
          ("orvalith_versions_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    write_save(0);
  }
  void TearDown() override {
    fs::remove_all(dir);
    Game.reset();
  }
  // The save number is carried by the tempo: save 3 has 103.0. Up to save 11 the length stays the
  // same, which keeps the size limits predictable.
  static std::string chart_text(int n) {
    return "{\"bpm_list\":[[[0,0,1]," + std::to_string(100 + n) +
           ".0]],\"lines_list\":[],\"version\":\"0.9\"}";
  }
  void write_save(int n) {
    ASSERT_TRUE(base::write_file_atomic((dir / "chart.json").string(), chart_text(n)));
    ASSERT_TRUE(base::write_file_atomic((dir / "data.json").string(),
                                        "{\"chart\":\"chart.json\",\"name\":\"v\"}"));
    ASSERT_TRUE(base::write_file_atomic((dir / ".editor").string(),
                                        "{\"editing\":" + std::to_string(n) + "}"));
  }
  std::string chart_now() { return base::read_file((dir / "chart.json").string()).value_or(""); }
  // What each version holds, newest first, as the number of the save that wrote it.
  std::vector<std::string> kept() {
    std::vector<std::string> out;
    for (const auto& v : core::list_versions(dir.string()))
      out.push_back(
          base::read_file(core::versions_dir(dir.string()) + v.id + "/chart.json").value_or("?"));
    return out;
  }
};

TEST_F(VersionsTest, TenSavesKeepTenAndTheEleventhDropsTheOldest) {
  // Round n keeps save n - 1, so after eleven rounds saves 0 to 10 have been kept and the limit of
  // ten has dropped save 0.
  for (int n = 1; n <= 11; ++n) {
    auto r = core::keep_version(dir.string());
    ASSERT_TRUE(r.ok && r.kept) << r.message;
    write_save(n);
    auto k = kept();
    ASSERT_EQ(k.size(), static_cast<std::size_t>(std::min(n, 10)));
    EXPECT_EQ(k.front(), chart_text(n - 1));  // newest: what was on disk before save n
  }
  EXPECT_EQ(kept().back(), chart_text(1));  // save 0's version went with the eleventh
  for (const auto& v : core::list_versions(dir.string())) {
    EXPECT_EQ(v.problem, "");
    EXPECT_EQ(v.chart, "chart.json");
    EXPECT_GT(v.size, 0u);
    EXPECT_EQ(v.time.size(), 19u) << v.time;
  }
}

TEST_F(VersionsTest, SizeCapDropsOldestAndRefusesAVersionAboveIt) {
  // The three files take 62 + 33 + 13 = 108 bytes and this allows 126. The cap of 252 therefore
  // holds two versions (216) but not three (324).
  const std::uint64_t one = chart_text(0).size() + 64;  // about one version's three files
  core::VersionLimits limits{10, 2 * one};
  for (int n = 1; n <= 4; ++n) {
    ASSERT_TRUE(core::keep_version(dir.string(), limits).ok);
    write_save(n);
  }
  EXPECT_EQ(kept().size(), 2u);
  EXPECT_EQ(kept().front(), chart_text(3));

  // A cap of 8 bytes is below a single version. That is no failure: ok stays true, kept is false
  // and the message gives the reason.
  auto r = core::keep_version(dir.string(), {10, 8});
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.kept);
  EXPECT_NE(r.message.find("容量上限"), std::string::npos);
}

TEST_F(VersionsTest, AnUnchangedChartMakesNoNewVersion) {
  ASSERT_TRUE(core::keep_version(dir.string()).kept);
  // Only .editor differs (the clock and date of an auto-save without edits).
  ASSERT_TRUE(base::write_file_atomic((dir / ".editor").string(), "{\"editing\":99}"));
  EXPECT_FALSE(core::keep_version(dir.string()).kept);
  EXPECT_EQ(kept().size(), 1u);
}

TEST_F(VersionsTest, RestoreGivesBackTheChosenBytesAndKeepsTheCurrentFirst) {
  for (int n = 1; n <= 10; ++n) {
    ASSERT_TRUE(core::keep_version(dir.string()).ok);
    write_save(n);
  }
  // The oldest of ten: keeping the current files drops it, yet it must come back.
  auto versions = core::list_versions(dir.string());
  ASSERT_EQ(versions.size(), 10u);
  // Restoring first keeps save 10, which pushes out save 0, the very version asked for. Its bytes
  // must therefore be in hand before the oldest is dropped.
  auto r = core::restore_version(dir.string(), versions.back().id);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(chart_now(), chart_text(0));
  EXPECT_EQ(base::read_file((dir / ".editor").string()).value_or(""), "{\"editing\":0}");
  EXPECT_EQ(kept().front(), chart_text(10));
  EXPECT_EQ(kept().size(), 10u);
}

TEST_F(VersionsTest, ABrokenVersionIsRefusedAndChangesNothing) {
  ASSERT_TRUE(core::keep_version(dir.string()).ok);
  write_save(1);
  auto v = core::list_versions(dir.string()).front();
  // The chart is cut off in mid-JSON, so it cannot be parsed. The refusal has to come before any
  // file is replaced and before the current state is kept, hence the count of one below.
  base::write_file_atomic(core::versions_dir(dir.string()) + v.id + "/chart.json", "{\"bpm");
  Game.bpm_list = {{{0, 0, 1}, 77.0}};
  auto r = core::restore_version(dir.string(), v.id);
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("历史版本读不出来"), std::string::npos) << r.error;
  EXPECT_EQ(chart_now(), chart_text(1));
  EXPECT_EQ(Game.bpm_list.front().bpm, 77.0);  // the check leaves the live tempo list alone
  EXPECT_EQ(kept().size(), 1u);
  // An id that climbs out of the folder, an empty one and an unknown one are each refused.
  for (const char* bad : {"../x", "", "nothing"}) EXPECT_FALSE(core::restore_version(dir, bad));
}

}  // namespace
