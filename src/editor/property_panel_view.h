#pragma once
// The property panel, the right panel's section Edit: a section chooser over the note editor
// group, the event editor group, the line editor, the chart-info editor and the tempo editor.
#include <memory>

#include "play/play_view.h"

namespace editor {

class EditorScreen;
class LineEditorView;
class InfoEditorView;
class TempoEditorView;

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

 private:
  EditorScreen& screen_;
  std::unique_ptr<LineEditorView> line_;
  std::unique_ptr<InfoEditorView> info_;
  std::unique_ptr<TempoEditorView> tempo_;
};

}  // namespace editor
