#pragma once
// The chart-info editor section of the property panel, over InfoEditor (model/info_editor.h):
// one field per key of data.json. A change is written at once; the preview then shows the new
// title, level and illustration, and reads the song again only when the song changed.
#include <string>
#include <vector>

#include "editor/commit_text_view.h"
#include "editor/model/info_editor.h"
#include "shell/widgets.h"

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

  InfoEditor& model() { return model_; }
  // A text field's editing ended with `text`, or the offset box changed: the field takes it and
  // everything is applied. False (the fields as they were) when the change was refused.
  bool commit_text(const std::string& key, const std::string& text);
  bool commit_offset(double value);
  shell::NumberBox& offset_box() { return offset_; }

 private:
  void reloaded(bool song_changed);

  EditorScreen& screen_;
  InfoEditor model_;
  std::vector<ui::CommitText> texts_;  // by model field
  shell::NumberBox offset_;
};

}  // namespace editor
