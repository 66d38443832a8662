#include "editor/info_editor_view.h"

#include "editor/editor_screen.h"

namespace editor {

InfoEditorView::InfoEditorView(EditorScreen& screen) : screen_(screen) {}
InfoEditorView::~InfoEditorView() = default;

void InfoEditorView::gui() {}

}  // namespace editor
