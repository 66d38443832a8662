#pragma once
// The play screen as a model: chart info, lines, notes, the clock formula, combo and score.
// The play screen of src/play owns one, feeds it a song clock and draws what it computes.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame_workers.h"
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
  // Playback rate: speed and pitch together (the editor's music speed).
  virtual void set_pitch(double /*rate*/) {}
  // Where the chart ends, in song seconds (0: it has no notes). A clock with no song to play
  // runs silently to there, so the chart still plays and loops.
  virtual void set_chart_end(double /*seconds*/) {}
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
  void set_pitch(double rate) override { speed = rate; }

  std::string song_path;
  bool is_loaded = false;
  double pos = 0, mix = 0, speed = 1, song_length = 0;
  bool is_paused = false;
  int starts = 0;
};

// A line taken out by delect_line, and what it changed; enough to put it back.
struct LineRemoval {
  bool ok = false;
  std::string message;       // why not, when refused
  int index = -1;            // its place before removal
  JudgeLinePtr line;         // the line itself, with its layers and notes
  std::vector<int> orphans;  // its children, numbered as after the removal: now top level
};

// What an edit of the chart's lines tells its listeners (the editor's history, selections,
// pending adds and current line). `inserted` false: removal of `index`.
struct LineChange {
  bool inserted = false;
  int index = -1;
  const JudgeLine* line = nullptr;
  // The line a view showing the changed one should move to; always a line of the chart.
  int fallback = 0;
};

// A chart's saved text handed on in order while the chart is read, so that a save straight after
// opening (resave) need not wait for the whole model before the disk starts.
// Both calls come from one thread at a time, not always the caller's.
struct ChartTextSink {
  std::function<bool(std::string_view)> write;  // false: no more pieces
  // Once the whole text went through `write`, while the model is still being put together: the
  // time to wait for the disk.
  std::function<void()> finished;
  bool whole = false;  // set when the whole text went through `write`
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
  // With `text`, the chart's saved text is handed on while the chart is read (see chart_file.h).
  LoadResult open(ChartTextSink* text = nullptr);
  LoadResult load_chart_info();
  // (Re)loads the song the info names, keeping its paused or playing state and starting from its
  // beginning. False when the info names no readable wav, mp3 or ogg file.
  bool load_song();
  // Reads the chart file named by the info from the chart folder.
  LoadResult load_chart_file(ChartTextSink* text = nullptr);
  LoadResult load_chart_file(const std::string& path, ChartTextSink* text = nullptr);
  // From chart text (simdjson) or a chart map; `file` names it in failures.
  LoadResult load_chart_text(std::string_view json, const std::string& file);
  LoadResult load_chart(const nlohmann::json& chart);
  std::string chart_folder() const;

  // Every frame: the clock from the song, then the model.
  void process(double dt);
  // The model at the clock as it stands.
  void update_model(double dt);
  // Threads besides the frame's own that share a big chart's line updates (-1: as suits the
  // machine, 0: none). The result is the same whatever the number.
  void set_frame_helpers(int helpers);
  void view_size_changed(double value);
  double k() const { return view_size / (1920.0 / 1080.0); }

  // Combo, note count and score.
  void set_combo(int v);
  // Recounts from scratch (edits keep the count as they go).
  void load_note_num();

  // Bumped by every edit primitive; caches of the model (drawing, the hit state) compare it.
  std::uint64_t edit_revision() const { return revision_; }
  // For edits made by writing fields directly (a line's order, a note's times): caches look
  // again and every note's hit state is worked out again on the next frame.
  void mark_edited() {
    ++revision_;
    resync_all_ = true;
  }
  // For edits that leave every note's times alone (events, speeds): only caches look again.
  void mark_changed() { ++revision_; }

  // Every note's and event's seconds again from its beats under Game.bpm_list: sorted lists,
  // speed points and floor positions rebuilt once.
  void reload_times();
  // Takes a new tempo list and reloads the times; refuses a tempo that is not a finite number
  // above 0, or a list that is empty (the message says why, nothing changes).
  LoadResult set_bpm_list(const BpmList& list);

  // Removes line `index`: its children become top level; every later line, layer, event and
  // note is renumbered. The last line is never removed.
  LineRemoval delect_line(int index);
  // Puts a line back at `index` (the inverse of delect_line, `children` as it reported them).
  bool insert_line(int index, JudgeLinePtr line, const std::vector<int>& children = {});
  // Listeners of line removals and insertions; returns an id for remove_line_listener.
  int add_line_listener(std::function<void(const LineChange&)> fn);
  void remove_line_listener(int id);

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

  // Many notes at once, each onto the line its from_line names: one merge (add) or one
  // compaction (remove) of every list. Notes already filed, of no line here, or not on a line
  // of this scene are skipped; both return how many were filed / removed.
  std::size_t add_notes(const std::vector<NotePtr>& notes);
  std::size_t remove_notes(const std::vector<NotePtr>& notes);

  // The scene's half of filing one note (lines call these; they keep counts and multi-hits).
  void file_note(const NotePtr& note);
  void unfile_note(Note& note);
  static std::uint32_t next_batch_mark();
  double last_frame_time() const { return prev_t_; }

 private:
  void update_lines(double t, double k);
  void update_notes(double t, double dt);
  // After an edit: every note's state as a fresh load at t gives it, without effects.
  void resync_notes(double t);
  void renumber_lines(int from);
  // Lets the chart's notes trade places so that their order in memory is their order in time.
  void pack_notes();

  std::uint64_t revision_ = 1, seen_revision_ = 0, last_edit_frame_ = 0;
  bool resync_all_ = false;
  std::vector<std::pair<int, std::function<void(const LineChange&)>>> line_listeners_;
  int next_listener_ = 1;

  int listener_ = 0;
  bool have_prev_ = false;
  double prev_t_ = 0.0;
  std::uint64_t frame_ = 0;
  bool by_end_dirty_ = true;
  std::vector<Note*> by_end_;
  std::vector<Note*> active_, next_active_, pending_;
  int frame_helpers_ = -1;
  std::unique_ptr<FrameWorkers> frame_workers_;
};

}  // namespace core
