#include "editor/property_panel_view.h"

#include "editor/editor_screen.h"
#include "editor/info_editor_view.h"
#include "editor/line_editor_view.h"
#include "editor/tempo_editor_view.h"

namespace editor {

PropertyPanel::PropertyPanel(EditorScreen& screen)
    : screen_(screen),
      line_(std::make_unique<LineEditorView>(screen)),
      info_(std::make_unique<InfoEditorView>(screen)),
      tempo_(std::make_unique<TempoEditorView>(screen)) {}

PropertyPanel::~PropertyPanel() = default;

void PropertyPanel::gui() {}

}  // namespace editor
