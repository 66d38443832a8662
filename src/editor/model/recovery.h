#pragma once
// Keeps the recovery copy of unsaved edits up to date while the editor is open. The main thread
// only finds which lines changed and copies those lines' values; the worker writes their records,
// joins them with the rest and writes the file, so a write costs the changed lines, never the
// whole chart.
//
// A line counts as changed when the model moved during a frame in which it was the edited line,
// when an undo or redo steps over an action made while it was edited, or when its count of notes
// or events differs from the last look (a slice of the lines per frame). Head fields (name,
// parent, ...) are compared for every line at every write.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/beat_time.h"
#include "core/play_scene.h"
#include "core/recovery.h"
#include "editor/model/editor_state.h"
#include "editor/model/undo_redo.h"

namespace editor {

class RecoveryTracker {
 public:
  // Seconds between copies while edits go on: with the worker's write, the most a kill loses.
  static constexpr double kInterval = 2.0;
  // Seconds in which the count guard looks at every line once (at least kGuardMin a frame).
  static constexpr double kGuardRound = 1.0;
  static constexpr std::size_t kGuardMin = 16;

  RecoveryTracker(core::PlayScene& scene, EditorState& state, UndoRedoManager& history);
  ~RecoveryTracker();

  // At opening and after every save: the lines as they are now are the saved chart's.
  void rebase();
  // Per frame: notes what changed and hands a copy to the writer when one is due.
  void advance(double dt);
  // Whether anything changed since the last rebase.
  bool changed() const { return changed_; }
  // Builds the copy of the chart as it stands (the main thread's whole share of a write).
  core::RecoverySnapshot snapshot();
  // Builds and hands over a copy now, when anything changed since the last one.
  bool write_now();

  core::RecoveryWriter& writer() { return writer_; }

 private:
  struct Head {
    std::string name, group, texture, ui_link;
    int parent = -1, order = 0;
    bool cover = false;
  };
  // One per line of the scene, in the scene's order as of the last sync(), so the scan at each
  // write walks a flat list.
  struct Line {
    std::weak_ptr<core::JudgeLine> line;
    int base = -1;              // its number in the saved chart, -1 once its body changed
    Head base_head, text_head;  // as saved; as in `text`
    std::uint64_t shape = 0;    // counts of notes and events, mixed
    bool dirty = false;
    std::shared_ptr<const core::LineRecord> text;
  };
  static Head head_of(const core::JudgeLine& l);
  static bool same_head(const Head& h, const core::JudgeLine& l);
  static std::uint64_t shape_of(const core::JudgeLine& l);
  static core::RecoveryHead head_diff(const Head& from, const core::JudgeLine& to);
  // Brings lines_ in step with the scene's list (lines added, removed or moved).
  void sync();
  void mark(const std::shared_ptr<core::JudgeLine>& l);
  // Notes what moved since the last look, the count guard looking at `guard` more lines.
  void observe(std::size_t guard);
  core::RecoverySnapshot build();

  core::PlayScene& scene_;
  EditorState& state_;
  UndoRedoManager& history_;
  std::vector<Line> lines_;
  // Lines edited while each action of the history was made, by its index.
  std::vector<std::vector<std::weak_ptr<core::JudgeLine>>> action_lines_;
  std::vector<std::weak_ptr<core::JudgeLine>> since_action_;
  std::uint64_t seen_edit_ = 0, seen_model_ = 0;
  std::size_t seen_size_ = 0;
  int seen_position_ = -1;
  std::uint64_t seen_created_ = 0;
  std::size_t guard_next_ = 0;
  core::BpmList seen_bpm_;
  bool changed_ = false, unwritten_ = false;
  double since_write_ = 0;
  core::RecoveryWriter writer_;
};

}  // namespace editor
