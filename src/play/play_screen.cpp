/*
 * Runs one chart's play view and draws a pause menu over it, or a single exit button when the view
 * failed. enter() opens the chart on first use and makes its scene the global one; process()
 * advances the view, or only rebuilds its draw list while paused, then refreshes the overlay that
 * draw() and gui() show. pointer() and key() turn input into press actions, which hold or release
 * the song clock and switch screens.
 */
#include "play/play_screen.h"

#include <imgui.h>

#include "platform/fonts.h"

namespace play {

namespace {

ScreenMaker& exit_screen() {
  static ScreenMaker maker;
  return maker;
}

// These characters cover the menu labels and the failure button; a changed label needs its
// characters added here.
const bool kTexts = platform::fonts::add_display_text("暂停继续重新开始退出返回");

}  // namespace

void set_exit_screen(ScreenMaker maker) { exit_screen() = std::move(maker); }

PlayScreen::PlayScreen(std::string chart_dir, PlayAudio audio)
    : chart_dir_(std::move(chart_dir)), view_(std::move(audio)) {
  (void)kTexts;
}

PlayScreen::~PlayScreen() = default;

void PlayScreen::fit(int width, int height) {
  // A window with no area keeps the last layout.
  if (width <= 0 || height <= 0) return;
  view_.place({0, 0, double(width), double(height)});
  pause_.layout(view_.draw_list().view_w, view_.draw_list().view_h);
}

bool PlayScreen::open() {
  // Set before loading, so enter() does not retry a chart that failed to open.
  opened_ = true;
  if (app())
    fit(app()->width(), app()->height());
  else
    fit(1920, 1080);
  const bool ok = view_.open(chart_dir_);
  // The view's units follow the chart's "view_size" once it is read.
  if (app())
    fit(app()->width(), app()->height());
  else
    fit(1920, 1080);
  build_overlay();
  return ok;
}

void PlayScreen::enter() {
  if (!opened_) open();
  // The scene on screen is this one while the screen shows.
  if (view_.has_scene()) Game.PS = &view_.scene();
  if (app()) fit(app()->width(), app()->height());
  build_draw_list();
}

void PlayScreen::leave() {
  // Clear the global only if it is still this scene, since another screen may already have put its
  // own there.
  if (view_.has_scene() && Game.PS == &view_.scene()) Game.PS = nullptr;
}

void PlayScreen::process(double dt) {
  if (app()) view_.hud().set_fps(app()->fps());
  if (pause_.open)
    view_.build_draw_list();
  else
    view_.update(dt);
  // A refit inside the view moves the menu with it.
  pause_.layout(view_.draw_list().view_w, view_.draw_list().view_h);
  build_overlay();
}

void PlayScreen::build_draw_list() {
  view_.build_draw_list();
  build_overlay();
}

void PlayScreen::build_overlay() {
  overlay_.clear();
  overlay_.view_w = view_.draw_list().view_w;
  overlay_.view_h = view_.draw_list().view_h;
  if (view_.failed()) {
    // Borrows the third menu button's box, laid out by fit(); pointer() tests the same box.
    const Rect& b = pause_.buttons[2];
    overlay_.rect(b, {0.98, 0.92, 0.71, 0.95});
    TextCmd& l = overlay_.text();
    l.text = "返回";
    l.x = b.cx();
    l.y = b.cy();
    l.size = 46;
    l.color = {0.12, 0.1, 0.08, 1};
    return;
  }
  draw_pause_menu(overlay_, pause_);
}

void PlayScreen::gui() {
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  view_.draw_texts(dl);
  // Comes after the view's texts, so the overlay lands on top in the shared background list.
  overlay_renderer_.render_texts(dl, platform::fonts::large_font(), overlay_, view_.pixel_scale(),
                                 platform::fonts::ui_font());
}

void PlayScreen::draw(SDL_Renderer* renderer) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  view_.draw(renderer);
  overlay_renderer_.render(renderer, overlay_, view_.pixel_scale());
}

void PlayScreen::pointer(const platform::PointerEvent& e) {
  if (e.type != platform::PointerEvent::Type::Press || e.button != 1) return;
  const double x = view_.to_view_x(e.x), y = view_.to_view_y(e.y);
  if (view_.failed()) {
    const Rect& b = pause_.buttons[2];
    if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) exit_press();
    return;
  }
  // An open menu swallows the press even off its buttons, so nothing beneath reacts.
  if (pause_.open) {
    switch (pause_.hit(x, y)) {
      case PauseMenu::Action::Continue:
        continue_press();
        break;
      case PauseMenu::Action::Restart:
        restart_press();
        break;
      case PauseMenu::Action::Exit:
        exit_press();
        break;
      case PauseMenu::Action::None:
        break;
    }
    return;
  }
  const FrameTransform& tf = view_.transform();
  const double ax = tf.to_area_x(x), ay = tf.to_area_y(y);
  Hud& hud = view_.hud();
  // Hit areas of at least 48 dp, however small the buttons are drawn; where the two grown
  // areas meet, the nearer button takes the tap.
  const double min_size =
      app() ? 48 * app()->px_per_dp() * std::abs(tf.to_area_x(1) - tf.to_area_x(0)) : 0;
  const bool pause = hud.at("pause").visible && hud.hits_pause(ax, ay, min_size);
  const bool skip = hud.hits_skip(ax, ay, min_size);
  const HudElement& p = hud.at("pause");
  const double to_pause = std::hypot(ax - p.centre_x(), ay - p.centre_y());
  const double to_skip = std::hypot(ax - hud.skip_button.cx(), ay - hud.skip_button.cy());
  // With min_size 96 and pause at rest, the boxes span x 16 to 112 and 104 to 200. A tap at x =
  // 106 on their centre line is 42 from pause and 46 from skip, so it pauses; a tie also goes to
  // pause.
  if (pause && (!skip || to_pause <= to_skip))
    pause_press();
  else if (skip)
    view_.scene().skip_press();
}

void PlayScreen::key(const platform::KeyEvent& e) {
  // Repeats are dropped so that holding Escape does not flip the menu open and shut.
  if (!e.down || e.repeat || e.gui_captured) return;
  if (e.key == SDLK_ESCAPE || e.key == SDLK_AC_BACK) {
    if (view_.failed())
      exit_press();
    else if (pause_.open)
      continue_press();
    else
      pause_press();
  }
}

void PlayScreen::pause_press() {
  // A second press must not get through: the clock is already paused, so was_paused_ would become
  // true and continuing would leave the song stopped.
  if (pause_.open || view_.failed()) return;
  pause_.open = true;
  core::SongClock* clock = view_.audio().clock.get();
  was_paused_ = clock ? clock->paused() : false;
  if (clock) clock->set_paused(true);
  build_draw_list();
}

void PlayScreen::continue_press() {
  if (!pause_.open) return;
  pause_.open = false;
  if (core::SongClock* clock = view_.audio().clock.get()) clock->set_paused(was_paused_);
  build_draw_list();
}

void PlayScreen::restart_press() {
  pause_.open = false;
  // Copied so the new screen can take over the same clock. Unpausing comes first, or the new run
  // would inherit the menu's pause.
  PlayAudio audio = view_.audio();
  if (audio.clock) audio.clock->set_paused(false);
  if (app()) app()->set_screen(std::make_unique<PlayScreen>(chart_dir_, audio));
}

void PlayScreen::exit_press() {
  pause_.open = false;
  if (core::SongClock* clock = view_.audio().clock.get()) clock->set_paused(true);
  // Without an app the menu just closes and the clock stays paused.
  if (!app()) return;
  if (exit_screen())
    app()->set_screen(exit_screen()());
  else
    app()->quit(0);
}

}  // namespace play
