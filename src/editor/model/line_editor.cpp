#include "editor/model/line_editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/beat_time.h"
#include "core/messages.h"
#include "core/play_scene.h"

namespace editor {

const std::vector<std::string>& LineEditor::attach_ui_items() {
  static const std::vector<std::string> items = {"none", "pause", "combo number", "combo",
                                                 "bar",  "score", "level",        "name"};
  return items;
}

std::string LineEditor::ui_key(const std::string& item) {
  std::string key;
  for (char c : item)
    if (c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

void LineEditor::load_data(core::JudgeLine* line) { editing_line = line; }

int LineEditor::attach_ui_index() const {
  if (!editing_line) return 0;
  const std::string& name = editing_line->attach_ui_name;
  const auto& items = attach_ui_items();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (ui_key(items[i]) == (name.empty() ? "none" : ui_key(name))) return static_cast<int>(i);
  return 0;
}

// Head fields touch no note or event, but the recovery copy and the unsaved-changes question
// must see them: the revision moves, nothing is resynced.
void LineEditor::set_group(const std::string& text) {
  if (!editing_line || editing_line->group == text) return;
  editing_line->group = text;
  scene.mark_changed();
}

void LineEditor::set_line_name(const std::string& text) {
  if (!editing_line || editing_line->line_name == text) return;
  editing_line->line_name = text;
  scene.mark_changed();
}

void LineEditor::set_line_texture(const std::string& text) {
  if (!editing_line || editing_line->line_texture == text) return;
  editing_line->line_texture = text;
  scene.mark_edited();
  if (texture_changed) texture_changed(*editing_line);
}

int LineEditor::set_father(double value) {
  if (!editing_line) return -1;
  core::JudgeLine& line = *editing_line;
  const auto& lines = scene.lines_list;
  const int n = static_cast<int>(lines.size());
  // Any negative number means no parent; a huge or non-finite one names no line.
  long long v = std::isfinite(value) ? static_cast<long long>(std::floor(value)) : n;
  if (v < 0) v = -1;
  auto apply = [&](int father) {
    line.father = father;
    line.set_father(lines);
    scene.mark_edited();
    return father;
  };
  if (v >= n) {
    DebugLayer.add_text("找不到线" + std::to_string(v), "warn");
    return apply(-1);
  }
  // Walk up from the new parent. A cycle among other lines (loaded so) must not hang the walk:
  // after as many steps as there are lines it can only be going round one that skips this line.
  int p = static_cast<int>(v);
  for (int steps = 0; p != -1 && steps <= n; ++steps) {
    if (p == line.id) {
      DebugLayer.add_text("禁止循环当爹", "error");
      return apply(-1);
    }
    if (p < 0 || p >= n) break;
    p = lines[p]->father;
  }
  return apply(static_cast<int>(v));
}

void LineEditor::set_cover(int index) {
  if (!editing_line) return;
  bool on = index == 0;
  if (on && !editing_line->is_cover) DebugLayer.add_text("提示：覆盖功能暂时未支持");
  if (editing_line->is_cover == on) return;
  editing_line->is_cover = on;
  scene.mark_changed();
}

void LineEditor::set_z_order(double value) {
  if (!editing_line || !std::isfinite(value)) return;
  double v = std::clamp(std::floor(value), -2147483648.0, 2147483647.0);
  editing_line->z_order = static_cast<int>(v);
  scene.mark_edited();
}

void LineEditor::set_ui_link(int index) {
  if (!editing_line) return;
  const auto& items = attach_ui_items();
  if (index < 0 || index >= static_cast<int>(items.size())) return;
  core::JudgeLine& line = *editing_line;
  // Release what the line carries: the element goes back to its rest place, and the line gets
  // the tint a load would give it (gold, unless it has its own picture or shows text).
  if (line.has_attach_ui || !line.attach_ui_name.empty()) {
    line.attach_ui_name.clear();
    line.has_attach_ui = false;
    line.attach_ui = core::UiEntry{};
    bool white = line.line_texture != "line.png" || line.text_visible;
    line.default_color = white ? core::Color{} : core::Color::from_hex(Game.gold_color);
    line.hit_line = line.text_visible;
  }
  std::string key = ui_key(items[index]);
  auto it = scene.ui_objs.find(key);
  if (it != scene.ui_objs.end()) {
    line.attach_ui = it->second;
    line.has_attach_ui = true;
    line.attach_ui_name = key;
    line.default_color = core::Color{1, 1, 1, 1};
    line.hit_line = true;
  }
  scene.mark_edited();
}

}  // namespace editor
