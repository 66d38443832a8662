// The song aids' switches in the editor's bars, driven headless by tapping them: the bottom bar's
// view button cycles what stands behind the note timeline, the left panel's switches turn keeping
// the pitch and the metronome on and off; each choice reaches the editor and the settings file.
// With ORVALITH_SONG_AID_SHOTS set to a folder, each size leaves a picture of the bars there
// (docs/screens/song_aids/make.sh).
#include <gtest/gtest.h>
#include <rubberband/RubberBandStretcher.h>

#include <cstdlib>
#include <filesystem>

#include "audio_aids/aid_settings.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "editor/editor_screen.h"
#include "editor/model/undo_redo.h"
#include "platform/audio.h"
#include "play/mixer_audio.h"
#include "play/skin.h"
#include "shell/services.h"
#include "shell/shell_screen.h"
#include "shell/ui.h"
#include "support/headless_app.h"

namespace fs = std::filesystem;

namespace {

struct Size {
  int w, h;
  float dpi;
  const char* name;
};

class SongAidsGui : public ::testing::TestWithParam<Size>, protected hfix::HeadlessApp {
 protected:
  platform::Mixer mixer;
  editor::EditorScreen* ed = nullptr;

  void SetUp() override {
    const Size& size = GetParam();
    hfix::Window w;
    w.width = size.w;
    w.height = size.h;
    w.dpi = size.dpi;
    ASSERT_TRUE(start(w));
    ::UndoRedoManager.clear();
    fs::copy(std::string(ORVALITH_SOURCE_DIR) + "/assets/charts/testchart", dir.path / "chart",
             fs::copy_options::recursive);
    // A mixer of its own (no device), so the editor's song and its keep-pitch switch are real.
    play::set_default_audio([this] { return play::mixer_play_audio(mixer); });
    shell::install_message_overlay(app);
    auto screen = std::make_unique<editor::EditorScreen>((dir.path / "chart").string());
    ASSERT_TRUE(screen->open());
    ed = screen.get();
    app.set_screen(std::move(screen));
    drive.frames(4);
    ASSERT_TRUE(ed->opened_workspace());
  }
  void TearDown() override {
    platform::set_stretcher_maker(nullptr);
    app.set_screen(nullptr);
    play::set_default_audio(nullptr);
    ::UndoRedoManager.clear();
    Skins.reset();
    Game.reset();
  }
  bool tap(const std::string& label) {
    const auto& r = shell::ui::rects(label);
    if (r.empty()) {
      ADD_FAILURE() << "no control " << label;
      return false;
    }
    const Size& size = GetParam();
    EXPECT_TRUE(r[0].x0 >= -0.5f && r[0].y0 >= -0.5f && r[0].x1 <= size.w + 0.5f &&
                r[0].y1 <= size.h + 0.5f)
        << label << " lies off the window";
    drive.tap(r[0].cx(), r[0].cy());
    drive.flush();
    drive.frames(1);
    return true;
  }
  // What the settings file on disk says, read back as the next start would.
  double saved(const char* id) {
    core::OptionService back;
    back.set_file_path(Path.options_file());
    EXPECT_TRUE(back.load_file());
    return back.get_number("extra", id, -1);
  }
};

TEST_P(SongAidsGui, BarSwitchesChangeTheEditorAndAreSaved) {
  using audio_aids::SongView;
  ASSERT_EQ(audio_aids::song_view(), SongView::waveform);
  ASSERT_EQ(ed->waveform().view, SongView::waveform);

  // 波形 → 频谱 → 无 → 波形, the strip following, each choice on disk at once.
  const struct {
    SongView view;
    double stored;
  } round[] = {{SongView::spectrum, 2}, {SongView::off, 0}, {SongView::waveform, 1}};
  for (const auto& step : round) {
    ASSERT_TRUE(tap("song_view"));
    drive.frames(1);
    EXPECT_EQ(audio_aids::song_view(), step.view);
    EXPECT_EQ(ed->waveform().view, step.view);
    EXPECT_EQ(saved("editor_song_view"), step.stored);
  }

  // The left panel's switches, on its tool tab beside the music speed.
  ASSERT_TRUE(tap("工具##left_tab"));
  ASSERT_FALSE(audio_aids::keep_pitch_on());
  ASSERT_TRUE(tap("保持音高"));
  drive.frames(1);
  EXPECT_TRUE(audio_aids::keep_pitch_on());
  EXPECT_TRUE(mixer.keep_pitch()) << "the editor's mixer did not take the switch";
  EXPECT_EQ(saved("editor_keep_pitch"), 1);
  ASSERT_TRUE(tap("节拍器"));
  EXPECT_TRUE(audio_aids::metronome_on());
  EXPECT_EQ(saved("editor_metronome"), 1);
  if (const char* out = std::getenv("ORVALITH_SONG_AID_SHOTS")) {
    drive.move(GetParam().w / 2.f, 1);  // off the buttons, so they show their own colours
    drive.frames(2);
    std::string error;
    EXPECT_TRUE(drive.screenshot(std::string(out) + "/bars_" + GetParam().name + ".png", &error))
        << error;
  }
  ASSERT_TRUE(tap("保持音高"));
  drive.frames(1);
  EXPECT_FALSE(audio_aids::keep_pitch_on());
  EXPECT_FALSE(mixer.keep_pitch());
  EXPECT_EQ(saved("editor_keep_pitch"), 0);
  EXPECT_TRUE(audio_aids::metronome_on());
}

// When the stretcher cannot be made the song still plays, resampled, and the charter is told
// once, not every frame.
TEST_P(SongAidsGui, AStretcherThatCannotBeMadeIsToldOnce) {
  platform::set_stretcher_maker(
      [](int, double, double) -> std::unique_ptr<RubberBand::RubberBandStretcher> {
        return nullptr;
      });
  const std::string said =
      "保持音高不可用：无法创建时间伸缩器，歌曲改为普通变速播放（音高随速度变化）";
  auto times_said = [&] {
    return std::count_if(DebugLayer.all.begin(), DebugLayer.all.end(),
                         [&](const core::Message& m) { return m.text == said; });
  };
  ASSERT_TRUE(tap("工具##left_tab"));
  ASSERT_TRUE(tap("保持音高"));
  ed->set_song_speed(0.75);
  ed->set_playing(true);
  std::vector<float> out(1024);
  for (int i = 0; i < 20; ++i) {
    mixer.mix(out.data(), 512);  // the audio device's side
    drive.frames(1);
  }
  EXPECT_EQ(times_said(), 1);
  EXPECT_GT(mixer.position(), 0.1) << "the song stopped";
  EXPECT_TRUE(mixer.keep_pitch());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SongAidsGui,
                         ::testing::Values(Size{1280, 720, 0, "1280x720"},
                                           Size{2400, 1080, 420, "2400x1080"},
                                           Size{1080, 2400, 420, "1080x2400"}),
                         [](const auto& info) { return std::string("s") + info.param.name; });

}  // namespace
