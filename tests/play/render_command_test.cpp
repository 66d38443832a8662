// The render commands through the binary: a PNG of the requested size or a WAV of the requested
// span, and nothing else written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/audio.h"

namespace fs = std::filesystem;

namespace {

// Reads the image size straight from the PNG header, without decoding the picture. The data and
// config folders are named on the command line but not created here, so finding neither afterwards
// shows that the run did not make them.
TEST(RenderCommand, WritesOnlyThePng) {
  // The process id keeps test processes that run side by side apart. Ids get reused, so leftovers
  // under the same name are removed first.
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
  // A PNG starts with 8 signature bytes, whose second is 'P', then the length and type of the
  // first chunk. Width follows at bytes 16 to 19 and height at 20 to 23, highest byte first: 320
  // is stored as 0, 0, 1, 64, and 1 * 256 + 64 = 320.
  unsigned char head[24] = {};
  png.read(reinterpret_cast<char*>(head), 24);
  // A file shorter than 24 bytes makes the read fail, so the checks below do not run on the zeros
  // of the buffer.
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

TEST(RenderCommand, AudioWritesTheSpanAsWavWithProgress) {
  const fs::path tmp =
      fs::temp_directory_path() / ("orvalith_render_audio_" + std::to_string(getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  const std::string demo = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";
  // Returns the exit status with everything written to stderr. The redirection empties err.txt on
  // each run, so messages of an earlier run cannot satisfy a later check.
  auto run = [&](const std::string& args) {
    std::string cmd = std::string("\"") + ORVALITH_BINARY + "\" render-audio \"" + demo + "\" " +
                      args + " --data-dir \"" + (tmp / "data").string() + "\" --config-dir \"" +
                      (tmp / "cfg").string() + "\" 2>\"" + (tmp / "err.txt").string() + "\"";
    int code = std::system(cmd.c_str());
    std::ifstream in(tmp / "err.txt");
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::make_pair(code, err);
  };
  const fs::path out = tmp / "mix.wav";
  auto [code, err] = run("--from 2 --to 5 --out \"" + out.string() + "\"");
  ASSERT_EQ(code, 0) << err;
  EXPECT_NE(err.find("render-audio: "), std::string::npos) << err;
  auto wav = platform::load_sound(out.string());
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->rate, 48000);
  // From 2 to 5 is 3 seconds, or 144000 frames at 48000 per second. One step at 60 fps is 800
  // frames, so rounding up to whole steps adds at most 799.
  EXPECT_GE(wav->frames(), 3u * 48000);
  EXPECT_LT(wav->frames(), 3u * 48000 + 800);  // whole 60 fps steps
  float peak = 0;
  for (float v : wav->samples) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.05f);  // the song is in it
  EXPECT_LE(peak, 1.0f);
  EXPECT_FALSE(fs::exists(tmp / "data"));
  EXPECT_FALSE(fs::exists(tmp / "cfg"));

  // A reversed span, a start at 9999, a word for a number, and no options at all: the empty entry
  // leaves out even --out.
  for (const char* bad : {"--from 5 --to 2", "--from 9999", "--to soon", ""}) {
    const fs::path no = tmp / "no.wav";
    auto [c, e] = run(std::string(bad) + (*bad ? " --out \"" + no.string() + "\"" : ""));
    EXPECT_NE(c, 0) << bad;
    EXPECT_NE(e.find("orvalith render-audio: "), std::string::npos) << bad << ": " << e;
    EXPECT_FALSE(fs::exists(no)) << bad;
  }
  fs::remove_all(tmp);
}

}  // namespace
