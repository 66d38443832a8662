#pragma once
// The left tool panel's rules that are not drawing: the labels of its sliders, the jump to a
// time, and a new line from the templates. Everything else it changes lives in EditorState.
#include <string>

namespace editor {

class EditorState;

std::string song_speed_label(double value);   // "音乐速度: 1.2" (cut down to one decimal)
std::string game_scale_label(double value);   // "视野缩放: 1.5"
std::string shower_size_label(double value);  // "编辑器X范围：1920"
std::string bg_alpha_label(double value);     // "背景不透明度：70.0 %"
// The preview's opacity for the slider's value (10 is fully opaque).
double bg_opacity(double value);

// The jump's target in seconds: `t` when given, else the field's text (text that is not a
// number reads as 0); a negative target means one second before the song's end.
constexpr double kJumpFromField = 0.0001;
double jump_target(const std::string& field, double song_length, double t = kJumpFromField);

// Appends a line made from the templates (not recorded in the history) and makes it the edited
// line on layer 0. Returns its index, or -1 when it could not be made.
int create_new_line(EditorState& state);

// change_edit_thing: which timelines a choice of the three-state button shows.
struct TimelinesShown {
  bool notes = true, events = true;
  std::string icon;  // "assets/images/ui/editor/editor_note.png"
};
TimelinesShown timelines_shown(int choice);
std::string play_icon(bool playing);  // editor_pause2.png while playing, editor_pause1.png paused
std::string select_type_icon(int choice);

}  // namespace editor
