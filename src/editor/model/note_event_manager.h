#pragma once
// The one road by which the timelines, the clipboard and the path recorder add and remove notes
// and events. Each call makes the change at once and records it as one action of the history.
// Bad input (an object already placed or not on that line, a layer of no line, a channel the
// layer lacks) is refused with an error message; the rest of the list still goes through.
#include <memory>
#include <string>
#include <vector>

#include "core/event_layer.h"
#include "core/judge_line.h"
#include "core/note.h"
#include "editor/model/editor_state.h"
#include "editor/model/undo_redo.h"

namespace editor {

class NoteEventManager {
 public:
  explicit NoteEventManager(EditorState& state, UndoRedoManager& history = ::UndoRedoManager);
  ~NoteEventManager();
  NoteEventManager(const NoteEventManager&) = delete;
  NoteEventManager& operator=(const NoteEventManager&) = delete;

  EditorState& state;
  UndoRedoManager& history;

  // Each returns how many objects it added or removed.
  int add_note(const std::vector<core::NotePtr>& notes, core::JudgeLine& line,
               bool add_history = true);
  int add_note(const core::NotePtr& note, core::JudgeLine& line, bool add_history = true) {
    return add_note(std::vector<core::NotePtr>{note}, line, add_history);
  }
  int remove_note(const std::vector<core::NotePtr>& notes, core::JudgeLine& line,
                  bool add_history = true);
  int remove_note(const core::NotePtr& note, core::JudgeLine& line, bool add_history = true) {
    return remove_note(std::vector<core::NotePtr>{note}, line, add_history);
  }
  int add_event(const std::vector<core::EventPtr>& events, core::EventLayer& layer,
                bool add_history = true);
  int add_event(const core::EventPtr& event, core::EventLayer& layer, bool add_history = true) {
    return add_event(std::vector<core::EventPtr>{event}, layer, add_history);
  }
  int remove_event(const std::vector<core::EventPtr>& events, core::EventLayer& layer,
                   bool add_history = true);
  int remove_event(const core::EventPtr& event, core::EventLayer& layer, bool add_history = true) {
    return remove_event(std::vector<core::EventPtr>{event}, layer, add_history);
  }

  // Records "移除事件" for events a repair already took out of `layer`: undo puts each back
  // with the times given, redo takes it out again.
  struct RemovedEvent {
    core::EventPtr event;
    core::BeatTime start, end;
    int rank = 0;
  };
  void record_removed_events(const std::vector<RemovedEvent>& removed, core::EventLayer& layer);

  // Shared by the recorded actions: where a line is found again when a step runs.
  struct Context;
  std::weak_ptr<Context> context() const { return context_; }

 private:
  std::shared_ptr<Context> context_;
};

// The scene-side work the steps replay; every function checks that its objects are still there.
namespace road {

// The line's shared handle (lines are found again through it when a step runs), or null.
core::JudgeLinePtr line_handle(const core::PlayScene& scene, const core::JudgeLine& line);
bool note_on_line(const core::JudgeLine& line, const core::Note* note);
bool event_in_layer(const core::EventLayer& layer, const core::Event* event);
// Is the event standing in a layer of a line of the scene?
bool event_placed(const core::PlayScene& scene, const core::Event& event);
// Where a note stands among the notes of its line that start at the same time.
int tie_rank(const core::JudgeLine& line, const core::Note* note);
int tie_rank(const core::EventLayer& layer, const core::Event* event);
// Puts a filed note back at rank `rank` among its ties (undo restores the order as it was).
void restore_rank(core::JudgeLine& line, const core::Note* note, int rank);
void restore_rank(core::EventLayer& layer, const core::Event* event, int rank);
// A layer of a line found again by its number (4: the extended layer), or null.
core::EventLayer* find_layer(const std::weak_ptr<core::JudgeLine>& line, int id);
// The tint, hit-line and text flags a load gives a line, from its image and extended events.
void refresh_line_look(core::JudgeLine& line);
// Remakes a layer's speed points in the order of its speed events, as a load makes them.
void rebuild_speed_points(core::EventLayer& layer);

}  // namespace road

}  // namespace editor
