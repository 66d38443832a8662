#pragma once
// The batch copy section of the right panel, over its rules (model/batch_copy.h).
#include <vector>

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
  // Rebuilds the shown list of targets from the model.
  void reload_targets() { rows_ = batch_.reload_targets(); }
  const std::vector<BatchCopy::Row>& rows() const { return rows_; }

 private:
  BatchCopy& batch_;
  std::vector<BatchCopy::Row> rows_;
  shell::SelectButton flip_;
};

// The clipboard's buttons of the bottom bar: copy and paste, or confirm and cancel while a paste
// waits for its time.
void clipboard_buttons(editor::ClipBoardManager& clip, float button_width, float height = 0);

}  // namespace editor::ui
