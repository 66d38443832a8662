#pragma once
// The event timeline: one column per channel of the current layer (the ordinary or the extended
// set), each event a bar from its start up to its end. Two taps add an event (start, then end),
// taps pick and select, a hold-drag moves the grabbed event (with the selection) by grid steps
// and repairs on release, erases what it passes, or draws the selection box.
#include <vector>

#include "core/event_layer.h"
#include "editor/model/actions.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/shower_notes.h"

namespace editor {

class EventShower : public Shower {
 public:
  explicit EventShower(NoteEventManager& road);

  static constexpr double event_width = 80;
  static constexpr double delect_space = 0;
  static constexpr double min_bar_height = 20;

  // While the clipboard chooses a paste time its events are drawn as ghosts.
  bool pasting = false;

  int sub_section_num() const override { return state_.sub_section_num; }
  double shower_size() const override { return state_.shower_size; }
  bool box_mode() const override { return state_.mode == EditMode::select; }

  // The extended columns while the current layer is the extended one.
  bool extended() const { return state_.editing_event_layer == EditorState::extended_layer; }
  std::vector<core::Channel> type_list() const;
  static std::vector<double> get_division_centers(double w, int n);
  // The channel of the column under x (a border belongs to the right column).
  core::Channel get_type_by_pos(double x) const;
  // The event a touch at chart time `time` and strip x picks, or null.
  core::EventPtr get_event_by_time(double time, double x) const;

  void select_event(const core::EventPtr& e);
  void cancel_select(const core::EventPtr& e);
  void clean_select();

  // Bars on screen this frame (cost follows what is visible), and the paste ghosts.
  void visible_events(std::vector<TimelineItem>& out) const;
  void ghosts(std::vector<TimelineItem>& out) const;

  bool moving_note = false;
  core::EventPtr moving_note_node;
  core::BeatTime hold_last_time;

 protected:
  void on_touch(const ShowerEvent& e) override;
  void on_released(const ShowerEvent& e) override;
  void on_hold_released(const ShowerEvent& e) override;
  void on_hold_drag(const ShowerEvent& e) override;
  void on_box_selected(const ShowerRect& box) override;

 private:
  core::EventPtr pick(const ShowerEvent& e) const;
  ShowerRect bar(double centre, double start_s, double end_s) const;
  int column_of(core::Channel c, const std::vector<core::Channel>& types) const;
  // Current layer, or null when the line has none (no message: drawing asks every frame).
  core::EventLayer* layer() const;

  NoteEventManager& road_;
  EditorState& state_;
  EventDrag drag_;
  bool hold_last_set_ = false;
};

}  // namespace editor
