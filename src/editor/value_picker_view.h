#pragma once
// The value picker's screen over the preview: the start/end tab, the shown end's slider, the
// value line, the opacity and centre choices, preview and ok; drags over the preview pick.
#include <imgui.h>

#include "editor/model/value_picker.h"
#include "shell/widgets.h"

namespace editor::ui {

class ValuePickerView {
 public:
  explicit ValuePickerView(ValuePicker& picker);

  // `area` is the preview's game area on screen; `preview` maps preview units onto it.
  void draw(ImVec2 area_pos, ImVec2 area_size, const PreviewPlacement& preview);

 private:
  ValuePicker& vp_;
  shell::SelectTab tab_;
  shell::SelectButton alpha_, centre_;
};

}  // namespace editor::ui
