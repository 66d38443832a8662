#pragma once
// The line editor section of the property panel, over LineEditor (model/line_editor.h): group,
// name and picture as text fields that apply when editing ends, the parent and the drawing order
// as number boxes, the cover switch and the carried element. It follows the edited line: another
// line chosen, added or deleted shows that line at once.
#include <string>

#include "core/judge_line.h"
#include "editor/commit_text_view.h"
#include "editor/model/line_editor.h"
#include "shell/widgets.h"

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

  // Loads the edited line when it is not the one shown (gui does it every frame).
  void sync();
  LineEditor& model() { return model_; }
  const core::JudgeLine* shown() const { return shown_.get(); }

  // What the fields hand over when they apply.
  void commit_group(const std::string& text);
  void commit_name(const std::string& text);
  void commit_texture(const std::string& text);
  void commit_father(double value);
  void commit_cover(int index);
  void commit_order(double value);
  void commit_attach(int index);

  shell::NumberBox& father_box() { return father_; }
  shell::NumberBox& order_box() { return order_; }

 private:
  void show_fields();

  EditorScreen& screen_;
  LineEditor model_;
  // Held so a line deleted under the editor is never read through a dangling pointer.
  core::JudgeLinePtr shown_;
  shell::NumberBox father_, order_;
  ui::CommitText group_, name_, texture_;
};

}  // namespace editor
