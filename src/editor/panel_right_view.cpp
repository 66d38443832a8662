#include "editor/panel_right_view.h"

#include "editor/batch_copy_view.h"
#include "editor/editor_screen.h"
#include "editor/model/batch_copy.h"
#include "editor/property_panel_view.h"

namespace editor {

PanelRight::PanelRight(EditorScreen& screen)
    : screen_(screen),
      editor_(std::make_unique<PropertyPanel>(screen)),
      batch_(std::make_unique<BatchCopy>(screen.state())),
      batch_view_(std::make_unique<ui::BatchCopyView>(*batch_)) {}

PanelRight::~PanelRight() = default;

void PanelRight::gui(const play::Rect&) {}

}  // namespace editor
