#pragma once
// The line manager: a sub-screen that slides in over the editor with the lines as a tree by
// parent (model/line_tree.h), to choose a line and make it the edited one, open it in the line
// editor, or delete it after a confirmation.
#include <functional>

#include "editor/model/line_tree.h"
#include "shell/custom_scene.h"

namespace editor {

class EditorScreen;

class LineManagerView : public shell::CustomScene {
 public:
  explicit LineManagerView(EditorScreen& screen);
  ~LineManagerView() override;
  LineManagerView(const LineManagerView&) = delete;
  LineManagerView& operator=(const LineManagerView&) = delete;

  bool is_open() const { return visible(); }
  // Lists the lines afresh and slides in, the edited line chosen.
  void open() override;
  // Draws the sub-screen over the whole window while it is shown.
  void gui();

  LineManager& model() { return model_; }
  void load_lines();
  // The buttons: make the chosen line the edited one and close; the same and show it in the line
  // editor; ask, then delete it.
  void select_line();
  void edit_line();
  void delect_line();

  // Shows the line editor section of the property panel (编辑 calls it).
  std::function<void()> show_line_editor;

 private:
  void tree_item(int id, int depth);

  EditorScreen& screen_;
  LineManager model_;
};

}  // namespace editor
