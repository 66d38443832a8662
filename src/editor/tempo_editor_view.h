#pragma once
// The tempo editor section of the property panel, over TempoEditor (model/tempo_editor.h): an
// input row (tempo and start beat) that adds an entry or replaces the one at the same beat, and
// one card per entry with its remove and edit buttons. Every change retimes the whole chart.
#include <memory>

#include "editor/model/tempo_editor.h"
#include "editor/model/time_input.h"
#include "editor/time_input_view.h"
#include "shell/widgets.h"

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

  TempoEditor& model() { return model_; }
  shell::NumberBox& bpm_box() { return bpm_; }
  TimeValueInput& start_input() { return start_; }
  // The buttons.
  bool add_new_bpm();
  bool remove(int id);
  void edit(int id);

 private:
  EditorScreen& screen_;
  TempoEditor model_;
  shell::NumberBox bpm_;
  TimeValueInput start_;
  ui::TimeInputView start_view_{start_};
  bool scroll_to_top_ = false;
};

}  // namespace editor
