#pragma once
// A live chart view that any screen can place in a rectangle of the window: the chart model fed
// by the song clock, hit effects and sounds, the HUD, all drawn inside the view's picture (the
// fitted game area) and clipped to it. The play screen wraps one with pause, keys and exit; the
// editor shows one as its preview and edits its scene directly.
#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "core/play_scene.h"
#include "play/chart_draw.h"
#include "play/draw_list.h"
#include "play/draw_render.h"
#include "play/hit_effect.h"
#include "play/hit_sounds.h"
#include "play/hud.h"
#include "play/scene_draw.h"
#include "play/skin.h"

struct ImDrawList;

namespace play {

// What a view needs of the audio side. The window app hands the mixer in; headless renders
// hand a scripted clock and no sounds.
struct PlayAudio {
  std::shared_ptr<core::SongClock> clock;
  // Starts a one-shot hit sound at a linear volume where the song reaches `song_seconds`.
  // With one, sounds are scheduled ahead onto their notes' exact samples.
  std::function<void(const SoundClip& sound, double volume, double song_seconds)> play_sound;
  // True once after the song reached its end.
  std::function<bool()> take_song_end;
  // Seconds from mixing a sample to hearing it: the clock stands this far behind the mix, and
  // sounds are scheduled this much further ahead.
  double output_latency = 0;
};

// The audio views of this run use when none is given.
void set_default_audio(std::function<PlayAudio()> make);
PlayAudio default_play_audio();

class PlayView {
 public:
  explicit PlayView(PlayAudio audio = {});
  ~PlayView();
  PlayView(const PlayView&) = delete;
  PlayView& operator=(const PlayView&) = delete;

  // Opens a chart folder ("" plays Path.current_chart, or the test folder) and makes its scene
  // Game.PS. False (with load_error()) when it cannot be played; the view then shows why.
  bool open(const std::string& chart_dir);
  bool opened() const { return opened_; }
  bool failed() const { return failed_; }
  const std::string& load_error() const { return error_; }

  // Places the view in the window (pixels). The game area for "view_size" is fitted inside it;
  // everything the view draws stays inside that area.
  void place(const Rect& pixels);
  const Rect& placed() const { return placed_; }
  // The view's picture in window pixels: the clip rectangle.
  Rect picture_pixels() const;

  // One frame: refits after a "view_size" change, follows skin changes, runs the model at the
  // song's clock, starts effects and hit sounds, updates the HUD, builds the draw list.
  void update(double dt);
  // Only the draw list (the model stands still, as under the pause menu).
  void build_draw_list();
  // Sprites and rectangles, clipped; then, between ImGui's NewFrame and Render, the texts.
  void draw(SDL_Renderer* renderer);
  void draw_texts(ImDrawList* dl);

  // After an edit: line pictures (a line's texture changed or a line was added), the title and
  // level from the info map, the illustration; reload_chart_info does all three.
  void reload_line_pictures();
  void reload_title();
  void reload_illustration();
  void reload_chart_info();
  // The song the info names, read anew (only when the info's song changed: it starts over).
  bool reload_song();
  // The pictures shown: the lines' and the illustration (null when it could not be read).
  const LinePictures& line_pictures() const { return line_pics_; }
  const Picture* illustration() const { return illustration_.get(); }

  // Camera zoom about the view's centre: below 1 shows the world beyond the picture's edges
  // (still clipped to the picture), above 1 looks closer.
  double camera_zoom = 1.0;
  // Opacity of everything the view draws, its dark backdrop included.
  double opacity = 1.0;
  // Each line's number beside it.
  bool line_numbers = false;

  core::PlayScene& scene() { return *scene_; }
  const core::PlayScene& scene() const { return *scene_; }
  bool has_scene() const { return scene_ != nullptr; }
  PlayAudio& audio() { return audio_; }
  const PlayAudio& audio() const { return audio_; }
  Hud& hud() { return hud_; }
  const HitEffectList& effects() const { return effects_; }
  const DrawList& draw_list() const { return list_; }
  const FrameTransform& transform() const { return tf_; }
  // Pixels per view unit, and the window pixel of view unit (0, 0).
  double pixel_scale() const { return px_; }
  double origin_x() const { return placed_.x; }
  double origin_y() const { return placed_.y; }
  // Window pixels to view units and to game-area units (pointer input).
  double to_view_x(double px) const { return (px - placed_.x) / px_; }
  double to_view_y(double py) const { return (py - placed_.y) / px_; }

 private:
  void apply_skin();
  void fit();
  void start_hits();
  void request_chart_texts();
  RenderPlace render_place() const;

  PlayAudio audio_;
  std::unique_ptr<core::PlayScene> scene_;
  Hud hud_;
  HitEffectList effects_;
  ChartDrawer drawer_;
  HitSoundScheduler sounds_;
  DrawList list_;
  DrawListRenderer renderer_;
  FrameTransform tf_;       // with the camera zoom
  FrameTransform picture_;  // without it: the picture's frame
  LinePictures line_pics_;
  PictureRef illustration_;
  PictureRef pause_icon_, skip_icon_;
  Rect placed_{0, 0, 1920, 1080};
  double px_ = 1;
  double fitted_zoom_ = 1;
  int fit_wait_ = -1;  // frames until the view is fitted again
  double fitted_value_ = 1.78;
  std::uint64_t skin_generation_ = 0;
  bool failed_ = false;
  bool opened_ = false;
  std::string error_;
};

}  // namespace play
