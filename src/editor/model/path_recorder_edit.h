#pragma once
// The path recorder's two edits: opening it on the selected x/y pair, and replacing that pair by
// the generated constant events through the edit road (two history steps).
#include "editor/model/editor_state.h"
#include "editor/model/note_event_manager.h"
#include "editor/model/path_recorder.h"

namespace editor {

// The first two selected events must be one "x" and one "y" event with the same start and end;
// then the span is theirs and the result true. Otherwise the message and false.
bool start_record(MousePath& path, const EditorState& state);

// Replaces every selected event of the current layer by the pairs: "移除事件", then "添加事件".
// `preview` says where the recording screen's points lie over the preview. Returns how many
// events were added.
int generate_event(const MousePath& path, EditorState& state, NoteEventManager& road,
                   const PreviewPlacement& preview);

// A point in preview units in the frame of `line`'s parent, as chart x and y.
Vec2 to_parent_frame(Vec2 preview_point, const core::JudgeLine& line, double k);

}  // namespace editor
