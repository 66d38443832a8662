#pragma once
// The line editor's handlers over the current line: name, group, picture, parent, cover flag,
// drawing order and the carried on-screen element. None of it goes into the history.
#include <functional>
#include <string>
#include <vector>

#include "core/judge_line.h"

namespace core {
class PlayScene;
}

namespace editor {

class LineEditor {
 public:
  explicit LineEditor(core::PlayScene& scene) : scene(scene) {}

  core::PlayScene& scene;
  core::JudgeLine* editing_line = nullptr;

  // The carried-element drop-down as shown: "none" and the play view's elements.
  static const std::vector<std::string>& attach_ui_items();
  // "combo number" -> "combonumber": the item's text in lower case without blanks.
  static std::string ui_key(const std::string& item);

  void load_data(core::JudgeLine* line);
  // What the fields show for the loaded line.
  int attach_ui_index() const;
  int cover_index() const { return editing_line && editing_line->is_cover ? 0 : 1; }

  // Text fields apply when their editing ends.
  void set_group(const std::string& text);
  void set_line_name(const std::string& text);
  void set_line_texture(const std::string& text);
  // Returns the parent the field shows afterwards (-1 after a refusal).
  int set_father(double value);
  void set_cover(int index);
  void set_z_order(double value);
  void set_ui_link(int index);

  // The screen reloads the line's picture (a new texture name takes effect at once).
  std::function<void(core::JudgeLine&)> texture_changed;
};

}  // namespace editor
