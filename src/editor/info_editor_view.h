#pragma once
// The chart-info editor section of the property panel, over InfoEditor (model/info_editor.h).
#include "play/play_view.h"

namespace editor {

class EditorScreen;

class InfoEditorView {
 public:
  explicit InfoEditorView(EditorScreen& screen);
  ~InfoEditorView();
  InfoEditorView(const InfoEditorView&) = delete;
  InfoEditorView& operator=(const InfoEditorView&) = delete;
  // Draws the section into the current ImGui window.
  void gui();

 private:
  EditorScreen& screen_;
};

}  // namespace editor
