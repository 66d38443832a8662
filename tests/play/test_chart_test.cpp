/*
 * Checks that the demo chart is copied from the assets folder to the data folder once and that a
 * copy already there is left alone. The fixture builds a small stand-alone chart in a temporary
 * folder and points the global Path at it, then puts the old paths back for the tests that follow.
 */
#include "play/test_chart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/file_io.h"
#include "core/paths.h"

namespace fs = std::filesystem;

namespace {

class TestChartCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("orvalith_tc_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    fs::create_directories(root / "assets/charts/testchart");
    std::ofstream(root / "assets/charts/testchart/data.json") << "{\"name\":\"demo\"}";
    std::ofstream(root / "assets/charts/testchart/song.ogg") << "song";
    saved_assets = Path.assets_dir;
    saved_data = Path.file_path;
    Path.assets_dir = (root / "assets").string() + "/";
    Path.file_path = (root / "data").string() + "/";
  }
  void TearDown() override {
    Path.assets_dir = saved_assets;
    Path.file_path = saved_data;
    fs::remove_all(root);
  }
  fs::path root;
  std::string saved_assets, saved_data;
};

TEST_F(TestChartCopy, CopiesOnceAndNeverOverwrites) {
  ASSERT_TRUE(play::ensure_test_chart());
  EXPECT_EQ(*core::read_file((root / "data/charts/testchart/song.ogg").string()), "song");
  // No working folder may stay beside the finished copy.
  EXPECT_FALSE(fs::exists(root / "data/charts/.testchart.partial"));
  // A user's edit survives the next start.
  std::ofstream(root / "data/charts/testchart/data.json") << "{\"name\":\"mine\"}";
  // Finding the chart already there counts as success, although nothing is copied.
  ASSERT_TRUE(play::ensure_test_chart());
  EXPECT_EQ(*core::read_file((root / "data/charts/testchart/data.json").string()),
            "{\"name\":\"mine\"}");
}

TEST_F(TestChartCopy, MissingSourceIsAFailure) {
  fs::remove_all(root / "assets/charts");
  std::string error;
  EXPECT_FALSE(play::ensure_test_chart(&error));
  EXPECT_NE(error.find("testchart"), std::string::npos);
  // No half-made folder may remain, since a later call could take it for an existing copy and
  // leave it as it is.
  EXPECT_FALSE(fs::exists(root / "data/charts/testchart"));
}

}  // namespace
