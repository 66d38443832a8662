#pragma once
// Small pieces the line, chart-info and tempo sections share: a text field that edits a copy and
// hands it over once, and a caption over a field.
#include <string>

namespace editor::ui {

class CommitText {
 public:
  // Shows `value` unless it is being typed in. True, with the text in *out, once editing ended
  // (Enter or focus lost) on a text other than `value`: a half-typed name never reaches the chart.
  bool draw(const char* id, const std::string& value, std::string* out, float width = -1);
  bool editing() const { return editing_; }
  // What is being typed, handed over now (the field's target is about to change); false when
  // nobody is typing.
  bool take(std::string* out);

 private:
  std::string copy_;
  bool editing_ = false;
};

// A dim caption over the field that follows it.
void caption(const char* text);

}  // namespace editor::ui
