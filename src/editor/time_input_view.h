#pragma once
// The time input drawn with ImGui over its rules (model/time_input.h): a start row and an end
// row, each a field, step buttons by grid step and by beat, and the extra menu.
#include <string>

#include "editor/model/time_input.h"

namespace editor::ui {

class TimeInputView {
 public:
  explicit TimeInputView(TimeValueInput& input) : input_(input) {}
  void draw(const char* id, float width);

 private:
  void row(bool start, float width);

  TimeValueInput& input_;
  // The field being typed in (0 start, 1 end) and its copy; -1 when none.
  int editing_ = -1;
  std::string copy_;
};

}  // namespace editor::ui
