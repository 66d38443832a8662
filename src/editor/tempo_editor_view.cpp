#include "editor/tempo_editor_view.h"

#include "editor/editor_screen.h"

namespace editor {

TempoEditorView::TempoEditorView(EditorScreen& screen) : screen_(screen) {}
TempoEditorView::~TempoEditorView() = default;

void TempoEditorView::gui() {}

}  // namespace editor
