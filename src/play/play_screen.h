#pragma once
// The play screen: owns the chart model (core::PlayScene), feeds it the song clock, turns its
// queued hits into effects and sounds, and draws lines, notes, effects, the HUD and the pause
// menu.
#include <functional>
#include <memory>
#include <string>

#include "core/play_scene.h"
#include "platform/app_loop.h"
#include "play/chart_draw.h"
#include "play/draw_list.h"
#include "play/draw_render.h"
#include "play/hit_effect.h"
#include "play/hit_sounds.h"
#include "play/hud.h"
#include "play/scene_draw.h"
#include "play/skin.h"

namespace play {

// What the screen needs of the audio side. The window app hands the mixer in; headless renders
// hand a scripted clock and no sounds.
struct PlayAudio {
  std::shared_ptr<core::SongClock> clock;
  // Starts a one-shot hit sound at a linear volume where the song reaches `song_seconds`.
  // With one, sounds are scheduled ahead onto their notes' exact samples.
  std::function<void(const SoundClip& sound, double volume, double song_seconds)> play_sound;
  // True once after the song reached its end.
  std::function<bool()> take_song_end;
};

using ScreenMaker = std::function<std::unique_ptr<platform::Screen>()>;
// Where the pause menu's exit leads (the library); without one the app closes.
void set_exit_screen(ScreenMaker maker);
// The audio the play screens of this run use when none is given.
void set_default_audio(std::function<PlayAudio()> make);

class PlayScreen : public platform::Screen {
 public:
  // chart_dir "" plays Path.current_chart (or the test folder). Audio empty: the default.
  explicit PlayScreen(std::string chart_dir = "", PlayAudio audio = {});
  ~PlayScreen() override;

  void enter() override;
  void leave() override;
  void pointer(const platform::PointerEvent& e) override;
  void key(const platform::KeyEvent& e) override;
  void process(double dt) override;
  void gui() override;
  void draw(SDL_Renderer* renderer) override;

  // Opens the chart; false (with load_error()) when it cannot be played.
  bool open();
  bool failed() const { return failed_; }
  const std::string& load_error() const { return error_; }

  void pause_press();
  void continue_press();
  void restart_press();
  void exit_press();

  core::PlayScene& scene() { return *scene_; }
  Hud& hud() { return hud_; }
  const PauseMenu& pause_menu() const { return pause_; }
  const HitEffectList& effects() const { return effects_; }
  const DrawList& draw_list() const { return list_; }
  const FrameTransform& transform() const { return tf_; }
  // Pixels per view unit.
  double pixel_scale() const { return px_; }

  // Builds this frame's draw list (model already updated). Public for benchmarks.
  void build_draw_list();

 private:
  void apply_skin();
  void fit(int width, int height);
  void start_hits();
  void load_pictures(const std::string& folder);
  void request_chart_texts();

  std::string chart_dir_;
  PlayAudio audio_;
  std::unique_ptr<core::PlayScene> scene_;
  Hud hud_;
  PauseMenu pause_;
  HitEffectList effects_;
  ChartDrawer drawer_;
  HitSoundScheduler sounds_;
  DrawList list_;
  DrawListRenderer renderer_;
  FrameTransform tf_;
  LinePictures line_pics_;
  PictureRef illustration_;
  PictureRef pause_icon_, skip_icon_;
  double px_ = 1;
  int fit_wait_ = -1;  // frames until the view is fitted again
  double fitted_value_ = 1.78;
  std::uint64_t skin_generation_ = 0;
  bool was_paused_ = false;
  bool failed_ = false;
  bool opened_ = false;
  std::string error_;
};

}  // namespace play
