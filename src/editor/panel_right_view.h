#pragma once
// The right panel: the property panel (section Edit) and the batch copy panel (section Multiple),
// with a drag handle. Showing Multiple rebuilds its list of targets.
#include <memory>

#include "play/play_view.h"
#include "shell/widgets.h"

namespace editor {

class EditorScreen;
class PropertyPanel;
class BatchCopy;
namespace ui {
class BatchCopyView;
}

class PanelRight {
 public:
  static constexpr int kEdit = 0, kMultiple = 1;

  explicit PanelRight(EditorScreen& screen);
  ~PanelRight();
  PanelRight(const PanelRight&) = delete;
  PanelRight& operator=(const PanelRight&) = delete;

  // Draws the panel into the window rectangle r (its place before any drag).
  void gui(const play::Rect& r);

  void change_section(int tab);
  int section() const { return section_; }
  void reset_pos();
  shell::MoveButton& handle() { return handle_; }
  shell::MoveButton::Vec offset() const { return handle_.position(); }

  PropertyPanel& editor() { return *editor_; }
  BatchCopy& multiple() { return *batch_; }
  ui::BatchCopyView& multiple_view() { return *batch_view_; }

 private:
  EditorScreen& screen_;
  std::unique_ptr<PropertyPanel> editor_;
  std::unique_ptr<BatchCopy> batch_;
  std::unique_ptr<ui::BatchCopyView> batch_view_;
  shell::MoveButton handle_;
  int section_ = kEdit;
  int line_listener_ = 0;
};

}  // namespace editor
