// `orvalith recover` on the demo chart: the list as JSON, putting back a version or a copy, and
// refusals that leave the files alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "core/versions.h"
#include "run_command.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Copies the demo chart into a folder of its own and runs the built program on it in steps, each
// relying on the files the last one left. The untouched copy lists nothing; then a version is
// kept, the chart is overwritten with broken JSON, and the version is put back by its id. The
// refusals run last, so each can be checked against the restored text.
TEST(RecoverCmd, ListsAndPutsBackVersionsAndRefusesWhatItCannot) {
  fs::path dir = fs::temp_directory_path() / ("orvalith_recover_cmd_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::copy(std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart", dir,
           fs::copy_options::recursive);
  const std::string chart = (dir / "testchart.json").string();
  const std::string original = *base::read_file(chart);
  const std::string d = dir.string();

  auto empty = run_orvalith("recover " + d);
  ASSERT_EQ(empty.code, 0) << empty.out;
  EXPECT_EQ(json::parse(empty.out),
            json({{"recovery", json::array()}, {"versions", json::array()}}));
  EXPECT_EQ(run_orvalith("recover " + d + " --apply").code, 1) << "nothing to recover";

  // The version has to be kept while the chart is still whole; it is what brings the original
  // bytes back below.
  ASSERT_TRUE(core::keep_version(d).kept);
  ASSERT_TRUE(base::write_file_atomic(chart, "{\"broken"));
  auto list = run_orvalith("recover " + d + " --list");
  ASSERT_EQ(list.code, 0) << list.out;
  json versions = json::parse(list.out)["versions"];
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["chart"], "testchart.json");
  // The problem field speaks of the kept version, not of the broken chart now in the folder.
  EXPECT_EQ(versions[0]["problem"], "");

  const std::string id = versions[0]["id"];
  auto applied = run_orvalith("recover " + d + " --apply " + id);
  ASSERT_EQ(applied.code, 0) << applied.out;
  EXPECT_EQ(*base::read_file(chart), original);
  // The broken file that was there went into the versions first.
  EXPECT_EQ(core::list_versions(d).size(), 2u);

  // The strings reach the shell unquoted, so "--apply a b" arrives as three arguments.
  for (const std::string bad : {"--apply nosuch", "--apply ../x", "--bogus", "--apply a b"}) {
    auto r = run_orvalith("recover " + d + " " + bad);
    EXPECT_NE(r.code, 0) << bad;
    EXPECT_EQ(*base::read_file(chart), original) << bad;
  }
  EXPECT_EQ(run_orvalith("recover " + d + "/nowhere").code, 1);
  fs::remove_all(dir);
}

}  // namespace
