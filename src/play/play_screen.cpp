#include "play/play_screen.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

#include "core/messages.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/fonts.h"

namespace play {

namespace {

ScreenMaker& exit_screen() {
  static ScreenMaker maker;
  return maker;
}

std::function<PlayAudio()>& default_audio() {
  static std::function<PlayAudio()> make;
  return make;
}

const bool kTexts = platform::fonts::add_display_text(
    "连击暂停继续重新开始退出返回谱面读取失败无法读取音乐曲绘判定线图片FPS: 0123456789");

std::string text_of(const nlohmann::json& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}

// A name from a chart file that must stay inside the chart folder.
bool plain_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name != "." && name != "..";
}

}  // namespace

void set_exit_screen(ScreenMaker maker) { exit_screen() = std::move(maker); }
void set_default_audio(std::function<PlayAudio()> make) { default_audio() = std::move(make); }

PlayScreen::PlayScreen(std::string chart_dir, PlayAudio audio)
    : chart_dir_(std::move(chart_dir)), audio_(std::move(audio)) {
  (void)kTexts;
}

PlayScreen::~PlayScreen() {
  if (scene_ && Game.PS == scene_.get()) Game.PS = nullptr;
}

void PlayScreen::apply_skin() {
  for (int k = 1; k <= 4; ++k) core::Note::base_size[k] = Skins.base_size[k];
  for (int m = 0; m < 2; ++m) {
    core::HoldAtlas a;
    a.tail = Skins.hold_atlas[m].tail;
    a.head = Skins.hold_atlas[m].head;
    if (const PictureRef& img = Skins.textures[2][m]) {
      a.height = img->height;
      a.width = img->width;
    }
    core::Note::hold_atlas[m] = a;
  }
  core::Note::hit_node = Skins.hit_texture != nullptr;
  skin_generation_ = Skins.generation;
  effects_.configure(EffectTiming::from_pack(Skins.res_pack_data), Skins.effect_scale());
}

void PlayScreen::fit(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const double value = scene_ ? scene_->view_size : 1.78;
  // World units per pixel: the chart's value x 1080 by 1080 rectangle fits the window, so a
  // narrow window letterboxes the chart instead of cutting its sides off.
  px_ = std::min(height / kChartHeight, width / (std::max(value, 0.1) * kChartHeight));
  const double view_w = width / px_, view_h = height / px_;
  tf_ = FrameTransform::make(value, view_w, view_h);
  list_.view_w = view_w;
  list_.view_h = view_h;
  hud_.layout(tf_.fit.area.w, tf_.fit.area.h);
  hud_.load_ui_pos();
  pause_.layout(view_w, view_h);
  if (scene_)
    for (const auto& [name, e] : hud_.ui_objs) scene_->ui_objs[name] = {e.pos_x, e.pos_y};
  fitted_value_ = scene_ ? scene_->view_size : 1.78;
}

bool PlayScreen::open() {
  opened_ = true;
  if (!chart_dir_.empty()) {
    std::string dir = chart_dir_;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    Path.current_chart = std::filesystem::absolute(dir).lexically_normal().string();
  }
  if (!audio_.clock && default_audio()) audio_ = default_audio()();
  scene_ = std::make_unique<core::PlayScene>();
  scene_->song = audio_.clock.get();
  scene_->view_size = Option.get_number("game", "view_size", 1.78);
  apply_skin();
  if (app())
    fit(app()->width(), app()->height());
  else
    fit(1920, 1080);

  core::LoadResult r = scene_->open();
  if (!r) {
    failed_ = true;
    error_ = r.error;
    DebugLayer.add_text("谱面读取失败: " + r.error, "error");
    if (audio_.clock) audio_.clock->set_paused(true);
    return false;
  }
  const std::string folder = scene_->chart_folder();
  const std::string song = text_of(scene_->info, "song");
  if (!audio_.clock || !audio_.clock->loaded())
    DebugLayer.add_text("无法读取音乐: " + (song.empty() ? folder : song), "warn");
  load_pictures(folder);
  request_chart_texts();
  hud_.set_title(text_of(scene_->info, "name"), text_of(scene_->info, "level"));
  hud_.set_combo(scene_->combo, scene_->score_text);
  // The view is fitted one frame after opening, and the fitting itself waits one more.
  fit_wait_ = 2;
  return true;
}

void PlayScreen::load_pictures(const std::string& folder) {
  std::string why;
  const std::string ill = text_of(scene_->info, "illustration");
  illustration_ = plain_name(ill) ? picture_from_file(folder + ill, &why) : nullptr;
  if (!illustration_) DebugLayer.add_text("无法读取曲绘: " + ill, "warn");
  line_pics_.builtin = picture_from_file(Path.assets_dir + "images/line.png");
  line_pics_.by_name.clear();
  for (const auto& line : scene_->lines_list) {
    const std::string& name = line->line_texture;
    if (name == "line.png" || line_pics_.by_name.count(name)) continue;
    PictureRef p = plain_name(name) ? picture_from_file(folder + name) : nullptr;
    if (!p) DebugLayer.add_text("无法读取判定线图片: " + name, "warn");
    line_pics_.by_name[name] = p;
  }
  pause_icon_ = picture_from_file(Path.assets_dir + "images/ui/pause.png");
  skip_icon_ = picture_from_file(Path.assets_dir + "images/ui/skip.png");
}

void PlayScreen::request_chart_texts() {
  // Glyphs of a chart's own texts join the font atlas before they are first shown.
  std::string all = text_of(scene_->info, "name") + text_of(scene_->info, "level");
  for (const auto& line : scene_->lines_list) {
    const core::EventManager* text =
        line->extended ? line->extended->channel(core::Channel::text) : nullptr;
    if (!text) continue;
    for (const auto& e : text->list) {
      all += e->start_text();
      all += e->end_text();
    }
  }
  platform::fonts::request_text(all);
}

void PlayScreen::enter() {
  if (!opened_) open();
  if (app()) fit(app()->width(), app()->height());
  build_draw_list();
}

void PlayScreen::leave() {
  if (scene_ && Game.PS == scene_.get()) Game.PS = nullptr;
}

void PlayScreen::start_hits() {
  for (const core::HitEvent& h : scene_->effects) effects_.spawn(h.x, h.y);
  scene_->effects.clear();
  // The model's queued sounds are counted there; what is heard is scheduled ahead here.
  scene_->sounds.clear();
  if (!audio_.play_sound || !audio_.clock || audio_.clock->paused() ||
      core::Note::sound_volume <= 0)
    return;
  const double pitch = audio_.clock->pitch() > 0 ? audio_.clock->pitch() : 1.0;
  sounds_.update(scene_->notes_list, Game.current_time, [&](const core::Note& n, double) {
    if (const SoundRef& s = Skins.sounds[n.kind()])
      audio_.play_sound(*s, core::Note::sound_volume,
                        n.start_time_second + scene_->offset / 1000.0 * pitch);
  });
}

void PlayScreen::process(double dt) {
  if (app()) hud_.set_fps(app()->fps());
  if (failed_) {
    build_draw_list();
    return;
  }
  if (scene_->view_size != fitted_value_ && fit_wait_ < 0) fit_wait_ = 2;
  if (fit_wait_ > 0 && --fit_wait_ == 0) {
    fit_wait_ = -1;
    if (app()) fit(app()->width(), app()->height());
  }
  if (Skins.generation != skin_generation_) {
    // Another pack was chosen while this screen lives: new sizes for every note.
    apply_skin();
    for (const auto& n : scene_->notes_list) n->load_note();
  }
  if (!pause_.open) {
    if (audio_.take_song_end && audio_.take_song_end()) scene_->on_song_end();
    scene_->process(dt);
    effects_.advance(dt);
    start_hits();
    hud_.set_combo(scene_->combo, scene_->score_text);
    hud_.progress = scene_->progress;
  }
  ChartDrawer::carry_hud(hud_, *scene_);
  build_draw_list();
}

void PlayScreen::build_draw_list() {
  list_.clear();
  const double vw = list_.view_w, vh = list_.view_h;
  list_.rect({0, 0, vw, vh}, {0.02, 0.02, 0.03, 1});
  if (failed_) {
    TextCmd& t = list_.text();
    t.text = "谱面读取失败";
    t.x = vw / 2;
    t.y = vh / 2 - 160;
    t.size = 60;
    TextCmd& e = list_.text();
    e.text = error_;
    e.x = vw / 2;
    e.y = vh / 2 - 70;
    e.size = 30;
    e.color = {1, 0.6, 0.5, 1};
    const Rect& b = pause_.buttons[2];
    list_.rect(b, {0.98, 0.92, 0.71, 0.95});
    TextCmd& l = list_.text();
    l.text = "返回";
    l.x = b.cx();
    l.y = b.cy();
    l.size = 46;
    l.color = {0.12, 0.1, 0.08, 1};
    return;
  }
  if (illustration_ && illustration_->width > 0 && illustration_->height > 0) {
    // Cover the game area, dimmed so lines and notes stand out.
    const Rect& a = tf_.fit.area;
    const double s = std::max(a.w / illustration_->width, a.h / illustration_->height) * tf_.zoom();
    SpriteCmd& bg = list_.sprite();
    bg.picture = illustration_.get();
    bg.sw = illustration_->width;
    bg.sh = illustration_->height;
    bg.cx = vw / 2;
    bg.cy = vh / 2;
    bg.w = illustration_->width * s;
    bg.h = illustration_->height * s;
    bg.color = {0.38, 0.38, 0.4, 1};
  }
  drawer_.draw(list_, tf_, *scene_, Skins, line_pics_, Game.current_time);
  draw_effects(list_, tf_, effects_, Skins.hit_texture.get(), Skins.particle_hit_texture.get());
  draw_hud(list_, tf_, hud_, {pause_icon_.get(), skip_icon_.get()}, pause_);
}

void PlayScreen::gui() {
  renderer_.render_texts(ImGui::GetBackgroundDrawList(), platform::fonts::large_font(), list_, px_,
                         platform::fonts::ui_font());
}

void PlayScreen::draw(SDL_Renderer* renderer) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  renderer_.render(renderer, list_, px_);
}

void PlayScreen::pointer(const platform::PointerEvent& e) {
  if (e.type != platform::PointerEvent::Type::Press || e.button != 1) return;
  const double x = e.x / px_, y = e.y / px_;
  if (failed_) {
    const Rect& b = pause_.buttons[2];
    if (x >= b.x && x <= b.x + b.w && y >= b.y && y <= b.y + b.h) exit_press();
    return;
  }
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
  const double ax = tf_.to_area_x(x), ay = tf_.to_area_y(y);
  if (hud_.at("pause").visible && hud_.hits_pause(ax, ay))
    pause_press();
  else if (hud_.hits_skip(ax, ay))
    scene_->skip_press();
}

void PlayScreen::key(const platform::KeyEvent& e) {
  if (!e.down || e.repeat || e.gui_captured) return;
  if (e.key == SDLK_ESCAPE || e.key == SDLK_AC_BACK) {
    if (failed_)
      exit_press();
    else if (pause_.open)
      continue_press();
    else
      pause_press();
  }
}

void PlayScreen::pause_press() {
  if (pause_.open || failed_) return;
  pause_.open = true;
  was_paused_ = audio_.clock ? audio_.clock->paused() : false;
  if (audio_.clock) audio_.clock->set_paused(true);
  build_draw_list();
}

void PlayScreen::continue_press() {
  if (!pause_.open) return;
  pause_.open = false;
  if (audio_.clock) audio_.clock->set_paused(was_paused_);
  build_draw_list();
}

void PlayScreen::restart_press() {
  pause_.open = false;
  if (audio_.clock) audio_.clock->set_paused(false);
  if (app()) app()->set_screen(std::make_unique<PlayScreen>(chart_dir_, audio_));
}

void PlayScreen::exit_press() {
  pause_.open = false;
  if (audio_.clock) audio_.clock->set_paused(true);
  if (!app()) return;
  if (exit_screen())
    app()->set_screen(exit_screen()());
  else
    app()->quit(0);
}

}  // namespace play
