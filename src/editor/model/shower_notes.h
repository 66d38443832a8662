#pragma once
// The note timeline: the current line's notes across vertical lanes on the beat grid. Taps add,
// pick and select; a long press deletes; a hold-drag moves the grabbed note (with the selection)
// by lanes and grid lines, or erases what it passes, or draws the selection box. Every change
// goes through the edit road or records its own action.
#include <memory>
#include <vector>

#include "core/judge_line.h"
#include "core/note.h"
#include "editor/model/actions.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/shower.h"

namespace editor {

// One thing a timeline draws: a note icon, a hold bar or an event bar, in strip pixels.
struct TimelineItem {
  ShowerRect rect;
  int icon = 0;  // note kind 1..4 (2: a stretched hold bar); 0 an event bar
  bool selected = false;
  bool ghost = false;  // a paste ghost: white at 60 %
};

class NoteShower : public Shower {
 public:
  explicit NoteShower(NoteEventManager& road);

  static constexpr double delect_space = 100;  // pixels above a note's end that still pick it
  static constexpr double pick_width = 65;     // pixels beside a note that pick it
  static constexpr double box_margin = 60;     // pixels beside a note that a box still takes
  static constexpr double hold_half_width = 75;
  static constexpr double min_bar_height = 20;

  int vline_number = 20;
  static constexpr double icon_box = 130;  // drawn width of a note icon
  // Icon sizes in image pixels (index = kind), set by the screen from its pictures.
  double icon_w[5] = {128, 128, 128, 128, 128};
  double icon_h[5] = {128, 128, 128, 128, 128};
  // While the clipboard chooses a paste time its notes are drawn as ghosts.
  bool pasting = false;

  int sub_section_num() const override { return state_.sub_section_num; }
  double shower_size() const override { return state_.shower_size; }
  bool box_mode() const override { return state_.mode == EditMode::select; }

  double lane_x(int i) const;
  // x moved to the nearest lane centre (unchanged without lanes).
  double correct_pos(double x) const;
  // The chart x of the lane centre nearest to strip x, worked out in chart units so lanes land
  // on round numbers (a file keeps thousandths, floored).
  double note_x_at(double x) const;
  // The note a touch at chart time `time` and strip x picks, or null.
  core::NotePtr get_note_by_time(double time, double x) const;

  // Selection changes; with history they record "选择按键"/"取消选择按键".
  void select_note(const std::vector<core::NotePtr>& notes, bool add_history = true);
  void cancel_select(const std::vector<core::NotePtr>& notes, bool add_history = true);
  void clear_select();

  // What is on screen this frame: the current line's notes (cost follows what is visible), and
  // the paste ghosts.
  void visible_notes(std::vector<TimelineItem>& out) const;
  void ghosts(std::vector<TimelineItem>& out) const;

  // Gesture state.
  bool moving_note = false;
  core::NotePtr moving_note_node;
  core::BeatTime hold_last_time;
  double add_pos = 0;

 protected:
  void on_touch(const ShowerEvent& e) override;
  void on_released(const ShowerEvent& e) override;
  void on_hold_released(const ShowerEvent& e) override;
  void on_hold_drag(const ShowerEvent& e) override;
  void on_box_selected(const ShowerRect& box) override;

 private:
  core::NotePtr pick(const ShowerEvent& e) const;
  void remove(const core::NotePtr& note);
  ShowerRect note_rect(const core::Note& n, double start_s, double end_s) const;
  // Index of the first note of `line` that could reach up to time t (holds included).
  std::size_t first_reaching(const core::JudgeLine& line, double t) const;
  double longest_hold(const core::JudgeLine& line) const;

  NoteEventManager& road_;
  EditorState& state_;
  NoteMove move_;
  // For the notes being moved: their strip x at the move's start, selection first.
  std::vector<std::pair<core::NotePtr, double>> note_pos_;
  bool hold_last_set_ = false;

  struct HoldCache {
    const core::JudgeLine* line = nullptr;
    std::size_t count = 0;
    std::uint64_t revision = ~0ull;
    double longest = 0;
  };
  mutable HoldCache hold_cache_;
};

}  // namespace editor
