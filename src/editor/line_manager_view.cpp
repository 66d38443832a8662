#include "editor/line_manager_view.h"

#include "editor/editor_screen.h"

namespace editor {

LineManagerView::LineManagerView(EditorScreen& screen) : screen_(screen) {}
LineManagerView::~LineManagerView() = default;

void LineManagerView::gui() {}

}  // namespace editor
