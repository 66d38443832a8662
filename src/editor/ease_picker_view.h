#pragma once
// The ease picker drawn with ImGui over its rules (model/ease_picker.h): the mode choice, kind
// and direction with the number box, the Bézier handles on the curve view, the formula field.
#include <imgui.h>

#include <string>

#include "editor/model/ease_picker.h"
#include "shell/widgets.h"

namespace editor::ui {

class EasePickerView {
 public:
  explicit EasePickerView(EasePicker& picker);

  // The whole control, `width` wide; the curve view is square unless `view_h` is given.
  void draw(const char* id, float width, float view_h = 0);

  // The curve view alone: background, curve and handle lines with the view's top-left corner
  // at `origin` (before the overshoot shift).
  static void draw_curve(ImDrawList* dl, ImVec2 origin, const EasePicker& picker);

 private:
  void sync_number();

  EasePicker& picker_;
  shell::NumberBox number_;
  std::string formula_;  // the field's copy while it is being edited
  bool editing_formula_ = false;
};

}  // namespace editor::ui
