#pragma once
// The batch copy section of the right panel, over its rules (model/batch_copy.h).
#include "editor/model/batch_copy.h"
#include "shell/widgets.h"

namespace editor {
class ClipBoardManager;
}

namespace editor::ui {

class BatchCopyView {
 public:
  explicit BatchCopyView(BatchCopy& batch);
  void draw(const char* id, float width);

 private:
  BatchCopy& batch_;
  shell::SelectButton flip_;
};

// The clipboard's buttons of the bottom bar: copy and paste, or confirm and cancel while a paste
// waits for its time.
void clipboard_buttons(editor::ClipBoardManager& clip, float button_width);

}  // namespace editor::ui
