#include "editor/line_editor_view.h"

#include "editor/editor_screen.h"

namespace editor {

LineEditorView::LineEditorView(EditorScreen& screen) : screen_(screen) {}
LineEditorView::~LineEditorView() = default;

void LineEditorView::gui() {}

}  // namespace editor
