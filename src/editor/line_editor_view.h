#pragma once
// The line editor section of the property panel, over LineEditor (model/line_editor.h).
#include "play/play_view.h"

namespace editor {

class EditorScreen;

class LineEditorView {
 public:
  explicit LineEditorView(EditorScreen& screen);
  ~LineEditorView();
  LineEditorView(const LineEditorView&) = delete;
  LineEditorView& operator=(const LineEditorView&) = delete;
  // Draws the section into the current ImGui window.
  void gui();

 private:
  EditorScreen& screen_;
};

}  // namespace editor
