#pragma once
// The recorded actions beside the edit road's four: the two-tap hold and event, note moves,
// selection, and the repair after an event drag. Each records one named action and says why
// when it refuses.
#include <string>
#include <vector>

#include "core/beat_time.h"
#include "editor/model/note_event_manager.h"

namespace editor {

// The eight names the history ever holds.
namespace action_name {
inline constexpr const char* add_note = "添加按键";
inline constexpr const char* remove_note = "移除按键";
inline constexpr const char* add_event = "添加事件";
inline constexpr const char* remove_event = "移除事件";
inline constexpr const char* hold_time = "修改Hold时间";
inline constexpr const char* move_note = "移动按键";
inline constexpr const char* select_note = "选择按键";
inline constexpr const char* deselect_note = "取消选择按键";
}  // namespace action_name

// First tap: adds the note to the current line ("添加按键"); a hold then waits for its end.
bool tap_add_note(NoteEventManager& road, const core::NotePtr& note);
// Second tap of a hold: its end at `end`, made valid (a reversed hold is swapped), "修改Hold时间".
bool finish_hold(NoteEventManager& road, const core::BeatTime& end);

// First tap on the event timeline: adds the event to the current layer ("添加事件"), takes its
// neighbours' values, and waits for its end.
bool tap_add_event(NoteEventManager& road, const core::EventPtr& event);
// Second tap: its end at `end` and repaired against its neighbours, then it is the selection.
// The end is not recorded; a repair that deletes the event records the removal.
bool finish_event(NoteEventManager& road, const core::BeatTime& end);

// Selection with history ("选择按键", "取消选择按键"); only the notes whose state changes count.
bool select_notes(NoteEventManager& road, const std::vector<core::NotePtr>& notes);
bool deselect_notes(NoteEventManager& road, const std::vector<core::NotePtr>& notes);

// A drag of notes: begin() takes their places, finish() records "移动按键" for those that moved.
class NoteMove {
 public:
  void begin(const std::vector<core::NotePtr>& notes);
  // The x the drag started from when the caller knows it better (timeline lanes).
  void set_start_x(const core::Note* note, double x);
  bool finish(NoteEventManager& road);
  bool active() const { return !items_.empty(); }

  struct Item {
    core::NotePtr note;
    std::weak_ptr<core::JudgeLine> line;
    double x;
    core::BeatTime start, end;
    int rank;            // among equal starts, before the drag
    int after_rank = 0;  // and after it
  };

 private:
  std::vector<Item> items_;
};

// Moves notes by dx chart units and `shift` beats on their lines and records "移动按键".
bool move_notes(NoteEventManager& road, const std::vector<core::NotePtr>& notes, double dx,
                const core::BeatTime& shift);

// A drag of events: begin() takes their times; finish() repairs each (make_event_ok) in the order
// given and records "移除事件" for those the repair deleted, so undo brings them back as they were.
class EventDrag {
 public:
  void begin(const NoteEventManager& road, const std::vector<core::EventPtr>& events,
             core::EventLayer& layer);
  // Returns how many the repair deleted.
  int finish(NoteEventManager& road);

 private:
  struct Item {
    core::EventPtr event;
    core::BeatTime start, end;
    int rank;
  };
  std::vector<Item> items_;
  std::weak_ptr<core::JudgeLine> line_;
  int layer_id_ = 0;
};

// Shifts events by `shift` beats in their layer, repairs them and records what the repair deleted.
int move_events(NoteEventManager& road, const std::vector<core::EventPtr>& events,
                core::EventLayer& layer, const core::BeatTime& shift);

}  // namespace editor
