#pragma once
// The property panel, the right panel's section Edit: a section chooser over the note editor
// group, the event editor group, the line editor, the chart-info editor and the tempo editor.
// The rules live in model/property_editors.h; this draws them. The event group also opens the
// value picker and the path recorder, which are drawn over the editor while they are open.
#include <array>
#include <memory>
#include <string>

#include "editor/model/path_recorder.h"
#include "editor/model/property_editors.h"
#include "editor/model/value_picker.h"
#include "play/play_view.h"
#include "shell/widgets.h"

namespace editor {

class EditorScreen;
class LineEditorView;
class InfoEditorView;
class TempoEditorView;
namespace ui {
class TimeInputView;
class EasePickerView;
class ValuePickerView;
class PathRecorderView;
}  // namespace ui

class PropertyPanel {
 public:
  explicit PropertyPanel(EditorScreen& screen);
  ~PropertyPanel();
  PropertyPanel(const PropertyPanel&) = delete;
  PropertyPanel& operator=(const PropertyPanel&) = delete;

  // Draws the panel into the current ImGui window.
  void gui();

  LineEditorView& line_editor() { return *line_; }
  InfoEditorView& info_editor() { return *info_; }
  TempoEditorView& tempo_editor() { return *tempo_; }
  PropertyPanelModel& model() { return *model_; }
  ValuePicker& value_picker() { return picker_; }
  MousePath& path_recorder() { return path_; }

  // The event group's two tools: each opens over the editor, or says why it cannot.
  bool open_value_picker();
  bool open_path_recorder();
  enum class Tool { none, value_picker, path_recorder };
  Tool tool() const { return tool_; }

 private:
  void note_group();
  void event_group();
  void note_fields(float w);
  void event_fields(float w);
  void draw_tool();
  void close_tool();
  PreviewPlacement placement() const;

  EditorScreen& screen_;
  std::unique_ptr<PropertyPanelModel> model_;
  std::unique_ptr<LineEditorView> line_;
  std::unique_ptr<InfoEditorView> info_;
  std::unique_ptr<TempoEditorView> tempo_;

  // The note fields' controls, shown again from the model after each load.
  std::uint64_t note_loads_ = ~0ull, event_loads_ = ~0ull;
  shell::SelectButton above_, fake_, event_type_;
  enum NoteBox { kSize, kSpeed, kX, kVisibleTime, kAlpha, kYOffset, kNoteBoxes };
  std::array<shell::NumberBox, kNoteBoxes> boxes_;
  shell::NumberBox link_group_;
  std::unique_ptr<ui::TimeInputView> note_time_, event_time_;
  std::unique_ptr<ui::EasePickerView> ease_;
  // The value field being typed in (0 start, 1 end; -1 none) and its copy.
  int editing_value_ = -1;
  std::string value_copy_;

  ValuePicker picker_;
  MousePath path_;
  std::unique_ptr<ui::ValuePickerView> picker_view_;
  std::unique_ptr<ui::PathRecorderView> path_view_;
  Tool tool_ = Tool::none;
  int frames_ = 0;
};

}  // namespace editor
