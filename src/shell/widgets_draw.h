#pragma once
// The common controls drawn with ImGui over their state classes (widgets.h), touch-sized.
#include "shell/widgets.h"

namespace shell::ui {

// [-] [field] [+]; the field submits on Enter or when it loses focus.
// `height` 0 is the touch button height.
void number_box(const char* id, NumberBox& box, float width, float height = 0);
// A spin box (drag), the four step buttons and a preset menu.
void value_pick(const char* id, ValuePick& pick, float width);
// A button cycling through its texts.
void select_button(const char* id, SelectButton& button, float width = 0);
// A row of tabs; returns true when the user pressed one.
bool select_tab(const char* id, SelectTab& tab, float min_width = 0);
// A button that shows and hides its target, dimmed while the target is hidden.
void visible_button(const char* label, VisibleButton& button);

}  // namespace shell::ui
