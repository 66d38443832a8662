#pragma once
// The tempo editor section of the property panel, over TempoEditor (model/tempo_editor.h).
#include "play/play_view.h"

namespace editor {

class EditorScreen;

class TempoEditorView {
 public:
  explicit TempoEditorView(EditorScreen& screen);
  ~TempoEditorView();
  TempoEditorView(const TempoEditorView&) = delete;
  TempoEditorView& operator=(const TempoEditorView&) = delete;
  // Draws the section into the current ImGui window.
  void gui();

 private:
  EditorScreen& screen_;
};

}  // namespace editor
