#include "editor/panel_bottom_view.h"

#include "editor/editor_screen.h"

namespace editor {

PanelBottom::PanelBottom(EditorScreen& screen) : screen_(screen) {}
PanelBottom::~PanelBottom() = default;

void PanelBottom::gui(const play::Rect&) {}

}  // namespace editor
