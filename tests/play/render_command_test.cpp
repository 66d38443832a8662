// The render command through the binary: a PNG of the requested size, and nothing else written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(RenderCommand, WritesOnlyThePng) {
  const fs::path tmp = fs::temp_directory_path() / ("orvalith_render_" + std::to_string(getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  const fs::path out = tmp / "shot.png";
  const std::string demo = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";
  std::string cmd = std::string("\"") + ORVALITH_BINARY + "\" render \"" + demo +
                    "\" --at 15 --out \"" + out.string() + "\" --size 320x180 --data-dir \"" +
                    (tmp / "data").string() + "\" --config-dir \"" + (tmp / "cfg").string() +
                    "\" 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream png(out, std::ios::binary);
  unsigned char head[24] = {};
  png.read(reinterpret_cast<char*>(head), 24);
  ASSERT_TRUE(png.good());
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), 320);
  EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), 180);
  EXPECT_FALSE(fs::exists(tmp / "data"));
  EXPECT_FALSE(fs::exists(tmp / "cfg"));

  // Bad input: a reason and a non-zero exit, no file.
  std::string bad = std::string("\"") + ORVALITH_BINARY + "\" render \"" + demo +
                    "\" --at soon --out \"" + (tmp / "no.png").string() + "\" 2>/dev/null";
  EXPECT_NE(std::system(bad.c_str()), 0);
  EXPECT_FALSE(fs::exists(tmp / "no.png"));
  fs::remove_all(tmp);
}

}  // namespace
