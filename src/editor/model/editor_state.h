#pragma once
// What the timelines and panels of one editor screen share: the current line and layer (kept in
// range), grid and note type, both selections with one change signal, the pending two-tap adds
// and the clipboard record. Objects leaving the chart leave the selections and pending adds too.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_layer.h"
#include "core/judge_line.h"
#include "core/note.h"

namespace core {
class PlayScene;
struct LineChange;
}  // namespace core

namespace editor {

enum class EditMode { add, remove, select };
enum class SelectionKind { notes, events };

// Copies that belong to no line or layer; filled by the clipboard.
struct ClipBoard {
  std::vector<core::NotePtr> notes;
  std::vector<core::EventPtr> events;
  void clear() {
    notes.clear();
    events.clear();
  }
  bool empty() const { return notes.empty() && events.empty(); }
};

class EditorState {
 public:
  explicit EditorState(core::PlayScene& scene);
  ~EditorState();
  EditorState(const EditorState&) = delete;
  EditorState& operator=(const EditorState&) = delete;

  core::PlayScene& scene;

  int editing_line = 0;
  int editing_event_layer = 0;  // 0-3 an ordinary layer, 4 the extended one
  int sub_section_num = 4;      // grid steps per beat
  int adding_note_type = 1;     // 1 tap, 2 hold, 3 flick, 4 drag
  double shower_size = 1920.0;
  EditMode mode = EditMode::add;

  // Null only for a chart without lines.
  core::JudgeLine* get_current_line() const;
  core::JudgeLinePtr current_line_ptr() const;
  // The layer at editing_event_layer; when the line lacks it: "事件层不存在" and a detached layer.
  core::EventLayer* get_current_event_layer();
  static constexpr int extended_layer = 4;

  // Setters refuse values out of range with an error message and return false. Changing the line,
  // the layer or the mode ends the pending two-tap adds.
  bool change_edit_line(int value);
  bool change_edit_event_layer(int value);
  bool change_hline_number(int value);
  bool change_adding_type(int value);  // the note type, 1..4
  bool change_shower_size(double value);
  void change_edit_mode(EditMode value);

  // Floor positions of line `line` (-1: the current line); "线丢了喵喵喵" when there is none.
  void reload_speed(int line = -1);
  void reload_speed(core::JudgeLine& line);
  // Every time in seconds again after a change of the tempo list: events (and their speed
  // points), floor positions, notes; the play model looks at every note it may now hit or unhit.
  void reload_times();
  // A new tempo list (the BPM editor): refused with the reason when a tempo is not a finite
  // number above 0 or the list is empty; otherwise every time is reloaded.
  bool change_bpm_list(const core::BpmList& list);

  // Note selection, in the order selected. Each change fires the selection signal once.
  const std::vector<core::NotePtr>& editing_note() const { return editing_note_; }
  bool is_selected(const core::Note* note) const;
  void select_notes(const std::vector<core::NotePtr>& notes);
  void deselect_notes(const std::vector<core::NotePtr>& notes);
  void clear_note_selection();
  // Where each of `notes` stands in the selection (-1: not selected), and putting them back
  // there, so undoing a deselection keeps the selection's order.
  std::vector<int> note_places(const std::vector<core::NotePtr>& notes) const;
  void reselect_notes(const std::vector<core::NotePtr>& notes, const std::vector<int>& places);

  // Event selection, in the order selected.
  const std::vector<core::EventPtr>& editing_event() const { return editing_event_; }
  bool is_selected(const core::Event* event) const;
  void select_events(const std::vector<core::EventPtr>& events);
  void deselect_events(const std::vector<core::EventPtr>& events);
  void clear_event_selection();

  using Listener = std::function<void(SelectionKind)>;
  int add_selection_listener(Listener fn);
  void remove_selection_listener(int id);

  // The hold placed by a first tap, waiting for its end; and the event likewise.
  core::NotePtr adding_hold;
  core::EventPtr adding_event;
  void end_adding_hold() { adding_hold.reset(); }
  void end_adding_event() { adding_event.reset(); }
  void end_pending_adds() {
    end_adding_hold();
    end_adding_event();
  }

  ClipBoard clip_board;

  // Deletes line `id` (nothing for a line that is not there); the last line is kept, with a
  // message. Selections, pending adds and the current line follow through the scene's notice.
  bool delect_line(int id);
  // Drops from the selections and pending adds whatever is no longer in the chart.
  void prune();

  // The edit road calls these when objects leave the chart.
  void notes_left(const std::vector<core::NotePtr>& notes);
  void events_left(const std::vector<core::EventPtr>& events);

 private:
  void fire(SelectionKind kind);
  std::vector<core::NotePtr> editing_note_;
  std::vector<core::EventPtr> editing_event_;
  std::vector<std::pair<int, Listener>> listeners_;
  int next_listener_ = 1;
  std::unique_ptr<core::EventLayer> detached_;
  int line_listener_ = 0;
  void on_line_change(const core::LineChange& change);
};

}  // namespace editor
