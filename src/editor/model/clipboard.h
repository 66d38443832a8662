#pragma once
// The clipboard manager: copies the selected notes and events into clipboard 1 and pastes them,
// as one block, at the grid time of the now line. The copies belong to no line or layer; the
// timelines draw them faintly while a paste waits for its time.
#include <functional>
#include <optional>
#include <vector>

#include "core/beat_time.h"
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"

namespace editor {

// The grid time at or before `seconds`, with `sub` steps per beat.
core::BeatTime grid_time_at(double seconds, int sub);

class ClipBoardManager {
 public:
  static constexpr int clip_board_number = 1;

  ClipBoardManager(EditorState& state, NoteEventManager& road);

  EditorState& state;
  NoteEventManager& road;

  ClipBoard& clip_board() { return state.clip_board; }
  bool paste_select_time() const { return paste_select_time_; }
  // The bottom bar shows copy and paste, or confirm and cancel, by this flag.
  std::function<void(bool)> paste_mode_changed;

  // The copy button and Ctrl+C; refused while a paste waits (the button is hidden then).
  void copy_current();
  // The paste button and Ctrl+V.
  void paste();
  // Pastes at the now line's grid time (or at `at`, when given).
  void confirm_paste();
  void confirm_paste(const core::BeatTime& at);
  void cancel_paste();

  // How far the block moves to land its earliest item at `at`, in beats; empty when no beat
  // time holds it.
  std::optional<core::BeatTime> shift_to(const core::BeatTime& at) const;
  // Copies of the clipboard's items moved by `shift` (the faint copies and the paste itself),
  // timed with the receiving line's tempo factor.
  std::vector<core::NotePtr> shifted_notes(const core::BeatTime& shift,
                                           double bpm_factor = 1.0) const;
  std::vector<core::EventPtr> shifted_events(const core::BeatTime& shift,
                                             double bpm_factor = 1.0) const;

 private:
  void set_paste_select_time(bool on);
  bool paste_select_time_ = false;
};

}  // namespace editor
