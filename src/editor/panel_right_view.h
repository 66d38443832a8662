#pragma once
// The right panel: the property panel (section Edit) and the batch copy panel (section Multiple).
#include <memory>

#include "play/play_view.h"

namespace editor {

class EditorScreen;
class PropertyPanel;
class BatchCopy;
namespace ui {
class BatchCopyView;
}

class PanelRight {
 public:
  explicit PanelRight(EditorScreen& screen);
  ~PanelRight();
  PanelRight(const PanelRight&) = delete;
  PanelRight& operator=(const PanelRight&) = delete;

  // Draws the panel into the window rectangle r.
  void gui(const play::Rect& r);

  PropertyPanel& editor() { return *editor_; }
  BatchCopy& multiple() { return *batch_; }

 private:
  EditorScreen& screen_;
  std::unique_ptr<PropertyPanel> editor_;
  std::unique_ptr<BatchCopy> batch_;
  std::unique_ptr<ui::BatchCopyView> batch_view_;
};

}  // namespace editor
