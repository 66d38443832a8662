#pragma once
// The play screen: a play view over the whole window, with the pause menu, keys and exit.
#include <functional>
#include <memory>
#include <string>

#include "platform/app_loop.h"
#include "play/play_view.h"

namespace play {

using ScreenMaker = std::function<std::unique_ptr<platform::Screen>()>;
// Where the pause menu's exit leads (the library); without one the app closes.
void set_exit_screen(ScreenMaker maker);

class PlayScreen : public platform::Screen {
 public:
  // chart_dir "" plays Path.current_chart (or the test folder). Audio empty: the default.
  explicit PlayScreen(std::string chart_dir = "", PlayAudio audio = {});
  PlayAudio& audio() { return view_.audio(); }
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
  bool failed() const { return view_.failed(); }
  const std::string& load_error() const { return view_.load_error(); }

  void pause_press();
  void continue_press();
  void restart_press();
  void exit_press();

  core::PlayScene& scene() { return view_.scene(); }
  PlayView& view() { return view_; }
  Hud& hud() { return view_.hud(); }
  const PauseMenu& pause_menu() const { return pause_; }
  const HitEffectList& effects() const { return view_.effects(); }
  const DrawList& draw_list() const { return view_.draw_list(); }
  const FrameTransform& transform() const { return view_.transform(); }
  // Pixels per view unit.
  double pixel_scale() const { return view_.pixel_scale(); }

  // Builds this frame's draw list (model already updated). Public for benchmarks.
  void build_draw_list();

 private:
  void fit(int width, int height);
  void build_overlay();

  std::string chart_dir_;
  PlayView view_;
  PauseMenu pause_;
  DrawList overlay_;  // the pause menu and the failure's way back, over the whole window
  DrawListRenderer overlay_renderer_;
  bool was_paused_ = false;
  bool opened_ = false;
};

}  // namespace play
