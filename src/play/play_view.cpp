/*
 * Runs one chart inside a rectangle of the window and turns its state into a draw list. place()
 * and fit() derive the pixel scale and the two transforms that drawing, clipping and HUD layout
 * share. open() builds the scene; from then on update() runs once a frame, handling refits and
 * skin changes first, then the model, then effects and sounds, then the HUD and the list. draw()
 * and draw_texts() only replay the last list built, so a change to the scene shows after the next
 * build.
 */
#include "play/play_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/files.h"
#include "core/chart_file.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/reason_text.h"
#include "core/settings.h"
#include "platform/fonts.h"

namespace play {

namespace {

// A static inside a function is created on the first call, so the maker can be set from any
// start-up code whatever the order of initialisation.
std::function<PlayAudio()>& default_audio() {
  static std::function<PlayAudio()> make;
  return make;
}

// Registered while the program starts, because the font atlas is built when the app opens and
// needs these characters by then.
const bool kTexts = platform::fonts::add_display_text(
    "连击谱面读取失败无法读取音乐曲绘判定线图片谱面将无声播放FPS: 0123456789");

// A level may be written as "15" or as 15 and reads the same, since dump() turns the number into
// text. A missing key or another type gives an empty string instead of throwing.
std::string text_of(const nlohmann::json& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}

}  // namespace

void set_default_audio(std::function<PlayAudio()> make) { default_audio() = std::move(make); }

// Runs the maker anew on each call, so a view gets the audio settings of that moment. With no
// maker the result has a null clock, which the view's code checks for.
PlayAudio default_play_audio() { return default_audio() ? default_audio()() : PlayAudio{}; }

PlayView::PlayView(PlayAudio audio) : audio_(std::move(audio)) { (void)kTexts; }

PlayView::~PlayView() {
  // Another view may have opened since and put its own scene here; only our own pointer is
  // cleared, or that view's scene would be lost to the rest of the game.
  if (scene_ && Game.PS == scene_.get()) Game.PS = nullptr;
}

// Copies the skin's sizes into static fields that all notes share, so the skin is the same for
// each view. Notes that already exist need load_note() afterwards, as update() does.
void PlayView::apply_skin() {
  for (int k = 1; k <= 4; ++k) core::Note::base_size[k] = Skins.base_size[k];
  for (int m = 0; m < 2; ++m) {
    // Starts from a fresh atlas, so a pack without this picture does not inherit the previous
    // pack's height and width.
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

void PlayView::place(const Rect& pixels) {
  // Written as negated comparisons so that NaN is refused as well as zero and negative sizes. A
  // refused rectangle leaves the former placement in force, which keeps px_ from becoming zero.
  if (!(pixels.w > 0) || !(pixels.h > 0) || !std::isfinite(pixels.w) || !std::isfinite(pixels.h))
    return;
  placed_ = pixels;
  fit();
}

void PlayView::fit() {
  const double value = scene_ ? scene_->view_size : Option.get_number("game", "view_size", 1.78);
  // View units per pixel: the chart's value x 1080 by 1080 picture fits the rectangle, so a
  // narrow rectangle letterboxes the chart instead of cutting its sides off.
  px_ = std::min(placed_.h / kChartHeight, placed_.w / (std::max(value, 0.1) * kChartHeight));
  // With a value of 1.78, a 960 x 1080 rectangle gives px_ = min(1, 960 / 1922.4), about 0.5. The
  // view is then 1922.4 units wide and about 2163 high, and the spare height becomes the
  // letterbox.
  const double view_w = placed_.w / px_, view_h = placed_.h / px_;
  picture_ = FrameTransform::make(value, view_w, view_h);
  tf_ = picture_;
  // camera_zoom is a public field, so zero, negative and non-finite values are replaced by 1 here.
  const double zoom = std::isfinite(camera_zoom) && camera_zoom > 0 ? camera_zoom : 1.0;
  tf_.fit.zoom *= zoom;
  // Keeps the raw field, not the corrected zoom: update() compares against the raw one, and a zoom
  // of 0 would otherwise cause a refit in every frame.
  fitted_zoom_ = camera_zoom;
  list_.view_w = view_w;
  list_.view_h = view_h;
  hud_.layout(tf_.fit.area.w, tf_.fit.area.h);
  hud_.load_ui_pos();
  if (scene_)
    for (const auto& [name, e] : hud_.ui_objs) scene_->ui_objs[name] = {e.pos_x, e.pos_y};
  fitted_value_ = value;
}

// Maps two opposite corners of the game area to window pixels, then intersects the result with the
// placed rectangle. It uses picture_ rather than tf_, since the camera zoom changes what is seen
// through the frame but not the frame itself.
Rect PlayView::picture_pixels() const {
  const FrameTransform& p = picture_;
  const double x0 = p.area_x(0), y0 = p.area_y(0);
  const double x1 = p.area_x(p.fit.area.w), y1 = p.area_y(p.fit.area.h);
  Rect r{placed_.x + x0 * px_, placed_.y + y0 * px_, (x1 - x0) * px_, (y1 - y0) * px_};
  // Never beyond the placed rectangle (the minimum area size may exceed a tiny one).
  const double rx1 = std::min(r.x + r.w, placed_.x + placed_.w);
  const double ry1 = std::min(r.y + r.h, placed_.y + placed_.h);
  r.x = std::max(r.x, placed_.x);
  r.y = std::max(r.y, placed_.y);
  // When the two rectangles do not overlap the difference is negative; the size becomes 0 instead.
  r.w = std::max(0.0, rx1 - r.x);
  r.h = std::max(0.0, ry1 - r.y);
  return r;
}

// A chart that cannot be read is a failure, while a missing song, illustration or line picture
// only adds a warning and the chart still plays.
bool PlayView::open(const std::string& chart_dir) {
  opened_ = true;
  if (!chart_dir.empty()) {
    // "charts/a//" becomes "charts/a"; the size test leaves a lone "/" as it is. The path is then
    // made absolute, so it stays valid if the working directory changes.
    std::string dir = chart_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    Path.current_chart = std::filesystem::absolute(dir).lexically_normal().string();
  }
  // Replaces the whole PlayAudio, so a play_sound handed in without a clock is dropped too.
  if (!audio_.clock) audio_ = default_play_audio();
  scene_ = std::make_unique<core::PlayScene>();
  // The view shows this scene: it is the one on screen.
  Game.PS = scene_.get();
  // The scene gets a bare pointer to the clock. audio_ is declared before scene_, so it is
  // destroyed after it and the clock outlives the scene.
  scene_->song = audio_.clock.get();
  scene_->view_size = Option.get_number("game", "view_size", 1.78);
  // The note sizes must be in place before the scene opens and loads its notes.
  apply_skin();
  fit();

  core::LoadResult r = scene_->open();
  if (!r) {
    failed_ = true;
    error_ = r.error;
    DebugLayer.add_text("谱面读取失败: " + core::chinese_reason(r.error), "error");
    if (audio_.clock) audio_.clock->set_paused(true);
    build_draw_list();
    return false;
  }
  const std::string folder = scene_->chart_folder();
  const std::string song = text_of(scene_->info, "song");
  if (!audio_.clock || !audio_.clock->loaded())
    DebugLayer.add_text("无法读取音乐，谱面将无声播放: " + (song.empty() ? folder : song), "warn");
  reload_illustration();
  reload_line_pictures();
  pause_icon_ = picture_from_file(Path.assets_dir + "images/ui/pause.png");
  skip_icon_ = picture_from_file(Path.assets_dir + "images/ui/skip.png");
  reload_title();
  hud_.set_combo(scene_->combo, scene_->score_text);
  // The view is fitted one frame after opening, and the fitting itself waits one more.
  fit_wait_ = 2;
  build_draw_list();
  return true;
}

void PlayView::reload_illustration() {
  if (!scene_) return;
  const std::string ill = text_of(scene_->info, "illustration");
  std::string why;
  // A name that is_plain_name() rejects is never joined to the folder; it ends as a null picture
  // and a warning without a reason.
  illustration_ =
      base::is_plain_name(ill) ? picture_from_file(scene_->chart_folder() + ill, &why) : nullptr;
  if (!illustration_)
    DebugLayer.add_text("无法读取曲绘: " + ill + (why.empty() ? "" : " (" + why + ")"), "warn");
}

// Builds a new map holding just the names the lines use now, so pictures no longer used are let go
// when it replaces the old one.
void PlayView::reload_line_pictures() {
  if (!scene_) return;
  const std::string folder = scene_->chart_folder();
  if (!line_pics_.builtin)
    line_pics_.builtin = picture_from_file(Path.assets_dir + "images/line.png");
  // Pictures already read stay; only names not seen yet are read (and reported once).
  std::unordered_map<std::string, PictureRef> kept;
  for (const auto& line : scene_->lines_list) {
    const std::string& name = line->line_texture;
    // "line.png" means the built-in picture, and a name shared by several lines is handled once.
    if (name == "line.png" || kept.count(name)) continue;
    auto it = line_pics_.by_name.find(name);
    if (it != line_pics_.by_name.end()) {
      kept[name] = it->second;
      continue;
    }
    PictureRef p = base::is_plain_name(name) ? picture_from_file(folder + name) : nullptr;
    if (!p) DebugLayer.add_text("无法读取判定线图片: " + name, "warn");
    // Failures are stored as null too, which is what stops the same name from being read and
    // reported again on the next call.
    kept[name] = p;
  }
  line_pics_.by_name = std::move(kept);
}

void PlayView::reload_title() {
  if (!scene_) return;
  hud_.set_title(text_of(scene_->info, "name"), text_of(scene_->info, "level"));
  request_chart_texts();
}

bool PlayView::reload_song() {
  if (!scene_ || !audio_.clock) return false;
  if (scene_->load_song()) return true;
  DebugLayer.add_text("无法读取音乐: " + text_of(scene_->info, "song"), "warn");
  return false;
}

void PlayView::reload_chart_info() {
  reload_title();
  reload_illustration();
  reload_line_pictures();
}

// Needs a scene; reload_title() has checked for one. Texts are capped before being requested, so a
// very long one does not flood the atlas.
void PlayView::request_chart_texts() {
  // Glyphs of a chart's own texts join the font atlas before they are first shown.
  std::string all = capped_text(text_of(scene_->info, "name")) +
                    capped_text(text_of(scene_->info, "level")) + "…";
  for (const auto& line : scene_->lines_list) {
    const core::EventManager* text =
        line->extended ? line->extended->channel(core::Channel::text) : nullptr;
    if (!text) continue;
    for (const auto& e : text->list) {
      all += capped_text(e->start_text());
      all += capped_text(e->end_text());
    }
  }
  platform::fonts::request_text(all);
}

// Drains what scene_->process() queued. Both queues are emptied before the early return below, or
// they would keep growing while the song is paused or muted.
void PlayView::start_hits() {
  for (const core::HitEvent& h : scene_->effects) effects_.spawn(h.x, h.y);
  scene_->effects.clear();
  // The model's queued sounds are counted there; what is heard is scheduled ahead here.
  scene_->sounds.clear();
  if (!audio_.play_sound || !audio_.clock || audio_.clock->paused() ||
      core::Note::sound_volume <= 0)
    return;
  const double pitch = audio_.clock->pitch() > 0 ? audio_.clock->pitch() : 1.0;
  // Latency is in real seconds and the lookahead in song seconds, hence the pitch: 0.2 s at pitch
  // 1.5 gives 0.05 + 0.3 = 0.35.
  sounds_.lookahead = 0.05 + audio_.output_latency * pitch;
  sounds_.update(scene_->notes_list, Game.current_time, [&](const core::Note& n, double) {
    // Converts chart time to song time: a note at 10 s with an offset of 200 ms at pitch 1.5
    // sounds at 10.3 s. Kinds without a sound in the skin are skipped.
    if (const SoundRef& s = Skins.sounds[n.kind()])
      audio_.play_sound(*s, core::Note::sound_volume,
                        n.start_time_second + scene_->offset / 1000.0 * pitch);
  });
}

void PlayView::update(double dt) {
  if (failed_ || !scene_) {
    build_draw_list();
    return;
  }
  // Only starts a wait when none is running. Restarting it in each frame that differs would put
  // the count back to 2 every time, and it would never reach 0.
  if (scene_->view_size != fitted_value_ && fit_wait_ < 0) fit_wait_ = 2;
  // A wait of 2 drops to 1 in one update and to 0 in the next, which fits the view; -1 then means
  // idle.
  if (fit_wait_ > 0 && --fit_wait_ == 0) {
    fit_wait_ = -1;
    fit();
  }
  if (camera_zoom != fitted_zoom_) fit();
  if (Skins.generation != skin_generation_) {
    // Another pack was chosen while this view lives: new sizes for every note.
    apply_skin();
    for (const auto& n : scene_->notes_list) n->load_note();
  }
  // take_song_end() reports the end once, so it must be passed on in the same frame.
  if (audio_.take_song_end && audio_.take_song_end()) scene_->on_song_end();
  scene_->process(dt);
  // Existing effects age before start_hits() adds new ones, so a new hit is first drawn at its
  // start and not already dt old.
  effects_.advance(dt);
  start_hits();
  hud_.set_combo(scene_->combo, scene_->score_text);
  hud_.progress = scene_->progress;
  build_draw_list();
}

// Later commands are drawn over earlier ones, so the order here is the layering. Sprites hold bare
// picture pointers: after pictures are reloaded, build the list again before drawing it.
void PlayView::build_draw_list() {
  list_.clear();
  const double vw = list_.view_w, vh = list_.view_h;
  list_.rect({0, 0, vw, vh}, {0.02, 0.02, 0.03, 1});
  if (failed_ || !scene_) {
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
    return;
  }
  if (illustration_ && illustration_->width > 0 && illustration_->height > 0) {
    // Cover the game area, dimmed so lines and notes stand out; the clip cuts what overhangs.
    const Rect& a = tf_.fit.area;
    // The larger ratio covers the area: for 1920 x 1080 and a 1000 x 1000 picture, max(1.92, 1.08)
    // gives 1920 x 1920, with 420 units overhanging at top and bottom.
    const double s = std::max(a.w / illustration_->width, a.h / illustration_->height) * tf_.zoom();
    SpriteCmd& bg = list_.sprite();
    bg.picture = illustration_.get();
    bg.sw = illustration_->width;
    bg.sh = illustration_->height;
    bg.cx = tf_.area_x(a.w / 2);
    bg.cy = tf_.area_y(a.h / 2);
    bg.w = illustration_->width * s;
    bg.h = illustration_->height * s;
    bg.color = {0.38, 0.38, 0.4, 1};
  }
  ChartDrawer::carry_hud(hud_, *scene_);
  drawer_.draw(list_, tf_, *scene_, Skins, line_pics_, Game.current_time);
  if (line_numbers) {
    for (const auto& lp : scene_->lines_list) {
      const core::JudgeLine& line = *lp;
      TextCmd& t = list_.text();
      t.text = std::to_string(line.id);
      // Just above the line's centre, upright, so the number reads whatever the line does.
      t.x = tf_.world_x(line.position_x);
      t.y = tf_.world_y(line.position_y) - 34 * tf_.zoom();
      t.size = 30 * tf_.zoom();
      t.color = {0.55, 1, 0.8, line.visible ? 1.0 : 0.5};
    }
  }
  draw_effects(list_, tf_, effects_, Skins.hit_texture.get(), Skins.particle_hit_texture.get());
  draw_hud(list_, tf_, hud_, {pause_icon_.get(), skip_icon_.get()});
}

// The failure page is left unclipped, since its texts are centred in the whole view and need not
// fit the picture.
RenderPlace PlayView::render_place() const {
  RenderPlace at;
  at.px = px_;
  at.ox = placed_.x;
  at.oy = placed_.y;
  at.alpha = opacity;
  if (!failed_) {
    at.clip = true;
    at.clip_px = picture_pixels();
  }
  return at;
}

void PlayView::draw(SDL_Renderer* renderer) { renderer_.render(renderer, list_, render_place()); }

void PlayView::draw_texts(ImDrawList* dl) {
  renderer_.render_texts(dl, platform::fonts::large_font(), list_, render_place(),
                         platform::fonts::ui_font());
}

}  // namespace play
