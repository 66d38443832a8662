#pragma once
// The play screen as a model: chart info, lines, notes, the clock formula, combo and score.
// The play screen of src/play owns one, feeds it a song clock and draws what it computes.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/judge_line.h"

namespace core {

// The song as the clock sees it; the real mixer implements it, tests script it.
class SongClock {
 public:
  virtual ~SongClock() = default;
  virtual bool load(const std::string& /*path*/) { return false; }
  virtual bool loaded() const { return false; }
  virtual double position() const = 0;             // seconds
  virtual double time_since_last_mix() const = 0;  // seconds
  virtual double pitch() const = 0;
  virtual bool paused() const = 0;
  virtual void set_paused(bool paused) = 0;
  virtual void play_from_start() = 0;
  virtual void seek(double seconds) = 0;
  virtual double length() const = 0;  // seconds; 0 when unknown
};

// A clock that plays exactly what it is told: for tests and headless runs.
class ScriptedClock : public SongClock {
 public:
  bool load(const std::string& path) override {
    song_path = path;
    is_loaded = true;
    return true;
  }
  bool loaded() const override { return is_loaded; }
  double position() const override { return pos; }
  double time_since_last_mix() const override { return mix; }
  double pitch() const override { return speed; }
  bool paused() const override { return is_paused; }
  void set_paused(bool p) override { is_paused = p; }
  void play_from_start() override {
    pos = 0;
    ++starts;
  }
  void seek(double s) override { pos = s; }
  double length() const override { return song_length; }

  std::string song_path;
  bool is_loaded = false;
  double pos = 0, mix = 0, speed = 1, song_length = 0;
  bool is_paused = false;
  int starts = 0;
};

// One hit effect or hit sound to start; the play screen turns these into pictures and sounds.
struct HitEvent {
  int line = 0;
  const Note* note = nullptr;
  int kind = 1;
  double x = 0, y = 0;  // screen units from the view's centre (effects: on the line)
  double volume = 0;    // sounds
};

class PlayScene {
 public:
  PlayScene();
  ~PlayScene();
  PlayScene(const PlayScene&) = delete;
  PlayScene& operator=(const PlayScene&) = delete;

  static const std::array<const char*, 7> ui_names;
  // Queued hit events beyond this are counted but not kept (nobody is draining them).
  static constexpr std::size_t max_queued = 4096;

  // The opening sequence without drawing: settings, info, chart. Fails without changing the
  // scene's chart when a file is missing or malformed.
  LoadResult open();
  LoadResult load_chart_info();
  // Reads the chart file named by the info from the chart folder.
  LoadResult load_chart_file();
  LoadResult load_chart_file(const std::string& path);
  // From chart text (simdjson) or a chart map; `file` names it in failures.
  LoadResult load_chart_text(std::string_view json, const std::string& file);
  LoadResult load_chart(const nlohmann::json& chart);
  std::string chart_folder() const;

  // Every frame: the clock from the song, then the model.
  void process(double dt);
  // The model at the clock as it stands.
  void update_model(double dt);
  void view_size_changed(double value);
  double k() const { return view_size / (1920.0 / 1080.0); }

  // Combo, note count and score.
  void set_combo(int v);
  void load_note_num();

  void pause_music_press();
  void skip_press();

  nlohmann::json get_json_info() const { return info; }
  // Lines of the chart in order, and the whole chart map as saved.
  nlohmann::json to_chart_json() const;

  nlohmann::json info = nlohmann::json::object();
  double offset = 0.0;
  nlohmann::json editor_data = nlohmann::json::object();
  std::vector<JudgeLinePtr> lines_list;
  std::vector<NotePtr> notes_list;
  std::map<std::string, UiEntry> ui_objs;
  SongClock* song = nullptr;
  double view_size = 1.78;
  double progress = 0.0;  // percent

  int combo = 0;
  int notes_num = 0;
  std::string score_text = "0000000";
  bool combo_visible = false;

  // Hit effects and sounds made since the consumer last cleared them, and run totals.
  std::vector<HitEvent> effects, sounds;
  std::uint64_t effects_started = 0, sounds_started = 0;

  // Replaces the chart with freshly loaded lines and their sorted notes.
  void install_chart(std::vector<JudgeLinePtr> lines, std::vector<NotePtr> notes);
  // Links every line to its parent; lines in a parent cycle are placed as if they had none.
  void resolve_parents();
  void on_song_end();

  // Note bookkeeping for the incremental hit update.
  void note_added(Note& note);
  void note_removed(Note& note);
  double last_frame_time() const { return prev_t_; }

 private:
  void update_notes(double t, double dt);

  int listener_ = 0;
  bool have_prev_ = false;
  double prev_t_ = 0.0;
  std::uint64_t frame_ = 0;
  bool by_end_dirty_ = true;
  std::vector<Note*> by_end_;
  std::vector<Note*> active_, next_active_, pending_;
};

}  // namespace core
