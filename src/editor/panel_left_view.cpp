#include "editor/panel_left_view.h"

#include "editor/editor_screen.h"

namespace editor {

PanelLeft::PanelLeft(EditorScreen& screen) : screen_(screen) {}
PanelLeft::~PanelLeft() = default;

void PanelLeft::gui(const play::Rect&) {}

}  // namespace editor
