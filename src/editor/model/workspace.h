#pragma once
// The editor workspace's own work, apart from any screen: the opening sequence, saving the chart
// folder with its progress messages, auto-save, and free scrolling of the clock by the TimeSkip
// handle. The screen owns one and drives it every frame.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/play_scene.h"
#include "editor/model/editor_state.h"
#include "editor/model/recovery.h"
#include "editor/model/undo_redo.h"

namespace editor {

// Runs a call after the frame's work (the main loop's queue of deferred calls).
using Post = std::function<void(std::function<void()>)>;

// A repeating timer driven by frame time, so a test can run it by hand.
class AutoSaveTimer {
 public:
  void start(double period);
  void stop();
  bool running() const { return running_; }
  double period() const { return period_; }
  double elapsed() const { return elapsed_; }
  // How many times it expired during dt.
  int advance(double dt);

 private:
  bool running_ = false;
  double period_ = 0, elapsed_ = 0;
};

// The bottom bar's scrolling strip: while held away from its centre the clock runs by the offset
// every frame; let go, it springs back.
struct TimeSkip {
  double offset = 0;  // pixels from the rest position, down positive
  bool held = false;
  void hold(double pixels_from_rest) {
    held = true;
    offset = pixels_from_rest;
  }
  void release() {
    held = false;
    offset = 0;
  }
};

class Workspace {
 public:
  static constexpr double min_auto_save = 30;  // seconds; below this auto-save is off
  static constexpr const char* opening_tip = "临时提示：可轻触拖动左右面板，双击重置位置";

  Workspace(core::PlayScene& scene, EditorState& state, UndoRedoManager& history, Post post);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The opening, once the screen and the preview have had their first frame: pauses the song,
  // shows the tip, arms auto-save, follows the settings, clears the history, restores the clock
  // from .editor and sizes the preview (view_size_changed).
  void open(core::SongClock* song);
  bool opened() const { return opened_; }

  // Called with the "view_size" setting at opening and whenever it changes.
  std::function<void(double)> view_size_changed;
  // Called after every save attempt (the screen refreshes what it shows).
  std::function<void(bool ok)> saved;

  void auto_save_reload();
  void auto_save();
  // Per frame: free scrolling while the song stands still, and the auto-save timer.
  void advance(double dt, bool song_playing);

  // Writes the chart file, data.json and .editor from the live scene. All three are staged
  // first; a failure keeps every old file and says which file failed. Messages are posted so
  // they appear once the save has returned.
  bool save_nvo();
  nlohmann::json get_editor_data() const;

  // Whether anything was recorded, undone or changed outside the history (line, tempo and
  // property edits) since the opening or the last save.
  bool unsaved_changes() const;

  // The recovery copy of unsaved edits (null before the opening).
  RecoveryTracker* recovery() { return recovery_.get(); }

  AutoSaveTimer timer;
  TimeSkip time_skip;
  std::string last_error;

 private:
  void message(const std::string& text, const std::string& type = "");
  core::PlayScene& scene_;
  EditorState& state_;
  UndoRedoManager& history_;
  Post post_;
  int listener_ = 0;
  bool opened_ = false;
  std::size_t saved_size_ = 0;
  int saved_position_ = -1;
  std::unique_ptr<RecoveryTracker> recovery_;
};

}  // namespace editor
