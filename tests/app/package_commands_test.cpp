// convert, export, import and repair driven as a user would from a shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "run_command.h"

namespace fs = std::filesystem;

namespace {

using Out = CommandRun;

// Runs convert, export, import and repair through the real binary and checks the exit code, the
// message and the files left behind. The fixture gives each test an empty storage root and an opts
// string that points the binary at it; each command has to end with opts, or it would work outside
// that root. The first test is a chain in which a command takes what an earlier one wrote, so its
// order matters. The other two cover refusals, where existing files must stay as they were.
Out sh(const std::string& args) { return run_orvalith(args); }

std::string read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

class PackageCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("orvalith_cmd_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "data");
    // Starts with a space because it is appended to the arguments; the quotes keep a temporary
    // path with spaces in one piece.
    opts = " --storage-root '" + root.string() + "' --data-dir '" + (root / "data").string() + "'";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
  std::string opts;
  // Used as input only; what the tests write goes under root.
  const fs::path fixtures = fs::path(ORVALITH_TEST_DATA) / "rpe";
};

}  // namespace

TEST_F(PackageCommands, ConvertBothWaysThenPackAndRepair) {
  fs::path chart = root / "data" / "charts" / "c";
  Out a = sh("convert rpe-to-nvo '" + (fixtures / "wild140.json").string() + "' --info '" +
             (fixtures / "info.txt").string() + "' --out '" + chart.string() + "'" + opts);
  // Asserted, because the later commands need the folder this one makes.
  ASSERT_EQ(a.code, 0) << a.out;
  // The odd above value in the chart is mentioned in the output, yet the conversion goes through
  // with exit code 0.
  EXPECT_NE(a.out.find("above值为2"), std::string::npos) << a.out;
  EXPECT_TRUE(fs::exists(chart / "114514.json"));
  EXPECT_TRUE(fs::exists(chart / ".editor"));
  EXPECT_NE(read(chart / "data.json").find("\"chart\": \"114514.json\""), std::string::npos);

  Out b = sh("convert nvo-to-rpe '" + chart.string() + "' --out '" + (root / "back.json").string() +
             "' --info-out '" + (root / "info.txt").string() + "'" + opts);
  ASSERT_EQ(b.code, 0) << b.out;
  EXPECT_NE(read(root / "back.json").find("\"judgeLineList\""), std::string::npos);
  EXPECT_EQ(read(root / "info.txt").substr(0, 2), "#\n");

  // The conversion was given no audio, so a song is put beside the chart before packing; the
  // export accepts plain text in it.
  std::ofstream(chart / "114514.ogg") << "song";
  // The relative target is taken from the storage root, and its closing slash makes it a folder:
  // the package lands in out/ under the chart folder's name, c.pez.
  Out e = sh("export '" + chart.string() + "' out/ --format pez" + opts);
  ASSERT_EQ(e.code, 0) << e.out;
  fs::path pez = root / "out" / "c.pez";
  ASSERT_TRUE(fs::exists(pez)) << e.out;

  Out i = sh("import '" + pez.string() + "'" + opts);
  ASSERT_EQ(i.code, 0) << i.out;
  EXPECT_NE(i.out.find("c_1"), std::string::npos) << i.out;  // "c" exists already
  // Repair takes up the package just imported, converts it to the native format and removes its
  // info.txt.
  Out r = sh("repair" + opts);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("c_1转换成功"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(root / "data" / "charts" / "c_1" / "info.txt"));
}

TEST_F(PackageCommands, BadInputFailsWithAReason) {
  std::ofstream(root / "junk.pez") << "junk";
  // Code 2 marks a command line that is wrong in itself, such as an unknown direction or format or
  // no package; code 1 marks a sound command whose input is missing or cannot be read.
  struct Case {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"convert sideways x --out y", 2, "rpe-to-nvo"},
      {"convert rpe-to-nvo '" + (fixtures / "other_format.json").string() + "' --out '" +
           (root / "o").string() + "'",
       1, "另一种谱面格式"},
      {"convert rpe-to-nvo '" + (root / "junk.pez").string() + "' --out '" + (root / "o").string() +
           "'",
       1, "不是有效的JSON"},
      {"export '" + (root / "nope").string() + "' x --format nvo", 1, "不存在"},
      {"export a b --format zip", 2, "nvo or pez"},
      {"import '" + (root / "junk.pez").string() + "'", 1, "不是有效的zip压缩包"},
      {"import", 2, "no package"},
  };
  for (const auto& c : cases) {
    Out o = sh(c.args + opts);
    EXPECT_EQ(o.code, c.code) << c.args << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.args << "\n" << o.out;
  }
  // The failed conversions must not leave their output folder behind.
  EXPECT_FALSE(fs::exists(root / "o"));
  // The charts folder may be absent or empty; either way the failed import has added nothing.
  EXPECT_TRUE(!fs::exists(root / "data" / "charts") || fs::is_empty(root / "data" / "charts"));
}

TEST_F(PackageCommands, ExportRefusesToReplaceWithoutForce) {
  fs::path chart = root / "data" / "charts" / "c";
  ASSERT_EQ(sh("convert rpe-to-nvo '" + (fixtures / "wild140.json").string() + "' --info '" +
               (fixtures / "info.txt").string() + "' --out '" + chart.string() + "'" + opts)
                .code,
            0);
  fs::path other = root / "data" / "charts" / "d";
  fs::create_directories(other);
  std::ofstream(other / "data.json") << "{}";
  std::ofstream(root / "old.pez") << "old";
  // The target is a file inside another chart of the library. Even --force does not allow that,
  // and its content must still be {} afterwards.
  Out lib = sh("export '" + chart.string() + "' '" + (other / "data.json").string() +
               "' --format pez --force" + opts);
  EXPECT_EQ(lib.code, 1) << lib.out;
  EXPECT_EQ(read(other / "data.json"), "{}");
  // An ordinary existing file is kept as well, but here the message names --force as the way to
  // replace it.
  Out no = sh("export '" + chart.string() + "' '" + (root / "old.pez").string() + "' --format pez" +
              opts);
  EXPECT_EQ(no.code, 1) << no.out;
  EXPECT_NE(no.out.find("--force"), std::string::npos) << no.out;
  EXPECT_EQ(read(root / "old.pez"), "old");
  // The same command with --force succeeds, so the refusal before came from the missing flag and
  // not from the path.
  Out yes = sh("export '" + chart.string() + "' '" + (root / "old.pez").string() +
               "' --format pez --force" + opts);
  EXPECT_EQ(yes.code, 0) << yes.out;
  EXPECT_NE(read(root / "old.pez"), "old");
}
