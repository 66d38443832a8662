// A chart played into an MP4, read back through libavformat: the streams, the pictures against
// `orvalith render --at` at the same chart times, and the hit sounds against the notes.
#include "video/render_video.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/paths.h"
#include "core/settings.h"
#include "decoded.h"
#include "platform/app_loop.h"
#include "platform/audio.h"
#include "platform/images.h"
#include "play/play_screen.h"
#include "play/skin.h"

namespace fs = std::filesystem;

namespace {

const std::string kDemo = std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart";

struct CmdRun {
  int code;
  std::string err;
};

CmdRun orvalith(const fs::path& tmp, const std::string& args) {
  const fs::path err = tmp / "err.txt";
  std::string cmd = std::string("\"") + ORVALITH_BINARY + "\" " + args + " --data-dir \"" +
                    (tmp / "data").string() + "\" --config-dir \"" + (tmp / "cfg").string() +
                    "\" 2>\"" + err.string() + "\"";
  int status = std::system(cmd.c_str());
  std::ifstream in(err);
  return {WEXITSTATUS(status),
          std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

fs::path fresh_dir(const std::string& name) {
  fs::path tmp =
      fs::temp_directory_path() / ("orvalith_video_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  return tmp;
}

// Mean absolute difference per channel, and the share of pixels off by more than 32 in any.
struct Diff {
  double mean = 0, far = 0;
};

Diff compare(const std::vector<std::uint8_t>& rgb, SDL_Surface* png) {
  Diff d;
  const int w = png->w, h = png->h;
  long long sum = 0, far = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(png->pixels) + y * png->pitch;
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c) {
        int a = rgb[(size_t(y) * w + x) * 3 + c], b = row[x * 4 + c];  // RGBA32: R G B A bytes
        sum += std::abs(a - b);
        worst = std::max(worst, std::abs(a - b));
      }
      far += worst > 32;
    }
  }
  d.mean = double(sum) / (3.0 * w * h);
  d.far = double(far) / (double(w) * h);
  return d;
}

TEST(RenderVideo, FiveSecondsOfTheDemoChartHaveTheirStreamsAndShowWhatRenderShows) {
  const fs::path tmp = fresh_dir("demo");
  const fs::path out = tmp / "demo.mp4";
  CmdRun r = orvalith(tmp, "render-video \"" + kDemo +
                               "\" --to 5 --size 640x360 --fps 30 --out \"" + out.string() + "\"");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("render-video: wrote"), std::string::npos) << r.err;
  // Only the video: no temporary beside it, no data or settings folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()), 2) << r.err;

  videotest::Decoded v;
  std::string why;
  ASSERT_TRUE(videotest::decode_file(out.string(), v, &why)) << why;
  EXPECT_EQ(v.video_streams, 1);
  EXPECT_EQ(v.audio_streams, 1);
  EXPECT_EQ(v.video_codec, "h264");
  EXPECT_EQ(v.audio_codec, "aac");
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 360);
  EXPECT_DOUBLE_EQ(v.fps, 30.0);
  EXPECT_EQ(v.audio_rate, 48000);
  EXPECT_EQ(v.audio_channels, 2);
  EXPECT_NEAR(v.video_seconds, 5.0, 1.0 / 30);
  EXPECT_NEAR(v.audio_seconds, 5.0, 1.0 / 30);
  EXPECT_NEAR(double(v.frames.size()), 150.0, 1.0);
  EXPECT_NEAR(double(v.audio.size()) / 2 / 48000, 5.0, 1.0 / 30);

  // Frame N is chart time N / 30: the same picture render draws there, up to the encoding.
  for (int n : {45, 75, 128}) {
    ASSERT_LT(size_t(n), v.frames.size());
    auto png_at = [&](double t) {
      const fs::path png = tmp / "at.png";
      char at[32];
      std::snprintf(at, sizeof at, "%.6f", t);
      CmdRun shot = orvalith(tmp, "render \"" + kDemo + "\" --at " + at +
                                      " --size 640x360 --out \"" + png.string() + "\"");
      EXPECT_EQ(shot.code, 0) << shot.err;
      platform::SurfacePtr s = platform::load_surface(png.string());
      fs::remove(png);
      return s;
    };
    platform::SurfacePtr same = png_at(n / 30.0);
    ASSERT_TRUE(same);
    Diff d = compare(v.frames[size_t(n)], same.get());
    EXPECT_LT(d.mean, 2.5) << "frame " << n;
    EXPECT_LT(d.far, 0.01) << "frame " << n;
    // A picture a quarter second off is told apart by the same measure.
    platform::SurfacePtr later = png_at(n / 30.0 + 0.25);
    ASSERT_TRUE(later);
    Diff off = compare(v.frames[size_t(n)], later.get());
    EXPECT_GT(off.far, 2 * d.far + 0.002) << "frame " << n;
  }
  fs::remove_all(tmp);
}

TEST(RenderVideo, BadInputGivesOneLineAndNoFile) {
  const fs::path tmp = fresh_dir("bad");
  fs::create_directories(tmp / "empty_chart");
  fs::create_directories(tmp / "out");
  struct Case {
    std::string args;
    const char* says;
  };
  const std::string out = " --out \"" + (tmp / "out" / "v.mp4").string() + "\"";
  const Case cases[] = {
      {"\"" + kDemo + "\" --out /proc/orvalith_video.mp4 --to 1", "无法写入视频文件"},
      {"\"" + (tmp / "empty_chart").string() + "\"" + out, "谱面无法播放"},
      {"\"" + kDemo + "\" --size 641x361 --to 1" + out, "不接受 641x361"},
      {"\"" + kDemo + "\" --from 9999" + out, "没有可导出的内容"},
      {"\"" + kDemo + "\" --from 3 --to 2" + out, "--to must come after --from"},
      {"\"" + kDemo + "\" --fps 0" + out, "--fps"},
      {"\"" + kDemo + "\" --out \"" + (tmp / "out").string() + "\"", "是一个文件夹"},
  };
  for (const Case& c : cases) {
    CmdRun r = orvalith(tmp, "render-video " + c.args);
    EXPECT_NE(r.code, 0) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_TRUE(fs::is_empty(tmp / "out")) << c.args;
  }
  fs::remove_all(tmp);
}

// Sample indices where a click starts: above the threshold after at least `gap` quiet samples.
std::vector<long> onsets(const std::vector<float>& stereo, float thr, int gap) {
  std::vector<long> out;
  long quiet = gap;
  for (size_t i = 0; i < stereo.size() / 2; ++i) {
    if (std::abs(stereo[2 * i]) > thr) {
      if (quiet >= gap) out.push_back(long(i));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

TEST(RenderVideo, HitSoundsInTheVideoStartOnTheirNotes) {
  const fs::path tmp = fresh_dir("onsets");
  Path.reset();
  Path.assets_dir = std::string(ORVALITH_SOURCE_DIR) + "/assets/";
  Path.file_path = (tmp / "data").string() + "/";
  Option.reset();
  Skins.reset();
  play::SkinMedia media;
  media.load_image = [](const std::string& p) { return play::picture_from_file(p); };
  ASSERT_TRUE(Skins.reload_skins(media).ok);
  // A 2 ms square pulse for every kind: an onset is the very sample it starts on.
  auto pulse = std::make_shared<platform::SoundData>();
  pulse->rate = 48000;
  pulse->samples.assign(2 * 96, 0.5f);
  auto click = std::make_shared<play::SoundClip>();
  click->data = pulse;
  for (int k = 1; k <= 4; ++k) Skins.sounds[k] = click;
  std::vector<double> times;
  {
    play::PlayAudio none;
    none.clock = std::make_shared<core::ScriptedClock>();
    play::PlayScreen screen(kDemo, none);
    ASSERT_TRUE(screen.open());
    for (const auto& n : screen.scene().notes_list) times.push_back(n->start_time_second);
    std::sort(times.begin(), times.end());
  }
  // The frames need a font atlas, as in the app.
  platform::App app;
  platform::AppConfig config;
  config.headless = true;
  config.width = 320;
  config.height = 180;
  ASSERT_TRUE(app.open(config));
  app.frame(0);

  video::VideoOptions o;
  o.chart_dir = kDemo;
  o.out = (tmp / "clicks.mp4").string();
  o.width = 320;
  o.height = 180;
  o.fps = 24;  // a rate whose frames do not fall on the 60 fps audio steps render-audio takes
  o.from = 2.0;
  o.to = 14.0;
  o.song = false;
  video::VideoRender job;
  std::string why;
  ASSERT_TRUE(job.open(o, &why)) << why;
  ASSERT_TRUE(job.finish(&why)) << why;
  videotest::Decoded v;
  ASSERT_TRUE(videotest::decode_file(o.out, v, &why)) << why;
  EXPECT_NEAR(double(v.audio.size()) / 2 / 48000, 12.0, 1.0 / 24);
  std::vector<long> want;
  for (double t : times)
    if (t >= o.from && t < o.to) want.push_back(std::lround((t - o.from) * 48000));
  ASSERT_GT(want.size(), 10u);
  std::vector<long> got = onsets(v.audio, 0.1f, 400);
  // Within one period of the play screen's audio output (512 frames); a note a click's length
  // after the one before sounds inside it and starts no onset of its own.
  auto near = [](const std::vector<long>& list, long s, long tol) {
    return std::any_of(list.begin(), list.end(), [&](long x) { return std::abs(x - s) <= tol; });
  };
  for (size_t i = 0; i < want.size(); ++i)
    if (i == 0 || want[i] - want[i - 1] >= 400)
      EXPECT_TRUE(near(got, want[i], 512)) << "note at sample " << want[i];
  for (long g : got) EXPECT_TRUE(near(want, g, 512)) << "stray onset at sample " << g;
  fs::remove_all(tmp);
}

}  // namespace
