/*
 * Turns the flat list of lines into a tree by parent and keeps track of which line is chosen in
 * it. Loading rebuilds the tree, warns about lines that could not be placed under a parent, and
 * refreshes the title. Choosing by text goes through choosing by id, and both work on the tree as
 * last loaded.
 */
#include "editor/model/line_tree.h"

#include <charconv>

#include "core/messages.h"

namespace editor {

LineTree build_line_tree(const std::vector<core::JudgeLinePtr>& lines) {
  LineTree t;
  const int n = static_cast<int>(lines.size());
  t.items.resize(lines.size());
  std::vector<bool> placed(lines.size(), false);
  for (int i = 0; i < n; ++i) t.items[i] = {i, std::to_string(i) + "_" + lines[i]->line_name, {}};
  int left = n;
  while (left > 0) {
    int before = left;
    for (int i = 0; i < n; ++i) {
      if (placed[i]) continue;
      int f = lines[i]->father;
      if (f < 0) {
        t.roots.push_back(i);
      } else if (f < n && placed[f]) {
        t.items[f].children.push_back(i);
      } else {
        continue;
      }
      placed[i] = true;
      --left;
    }
    if (left == before) {
      // Nothing moved this pass: the rest wait on each other (a loop) or on a missing line.
      for (int i = 0; i < n; ++i)
        if (!placed[i]) {
          t.roots.push_back(i);
          t.placed_at_top.push_back(i);
          placed[i] = true;
        }
      left = 0;
    }
  }
  return t;
}

void LineManager::load_lines(const std::vector<core::JudgeLinePtr>& lines) {
  tree_ = build_line_tree(lines);
  if (!tree_.placed_at_top.empty()) {
    std::string ids;
    for (int id : tree_.placed_at_top) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    DebugLayer.add_text("这些线的父线成环或不存在，放在最上层: " + ids, "warn");
  }
  // A cleared choice of -1 stays cleared; only a number past the end falls back to 0.
  if (select_line_id >= static_cast<int>(lines.size())) select_line_id = 0;
  // The title names the chosen line as it reads now.
  if (chosen()) title = tree_.items[select_line_id].text;
}

bool LineManager::choose(int id) {
  if (id < 0 || id >= static_cast<int>(tree_.items.size())) return false;
  select_line_id = id;
  title = tree_.items[id].text;
  return true;
}

bool LineManager::select(const std::string& item_text) {
  auto cut = item_text.find('_');
  std::string_view num(item_text.data(), cut == std::string::npos ? item_text.size() : cut);
  int id = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), id);
  // The whole part before the first "_" must be a number: "3_a_b" gives 3, "3x_a" is refused.
  if (ec != std::errc() || p != num.data() + num.size() || id < 0 ||
      id >= static_cast<int>(tree_.items.size()))
    return false;
  return choose(id);
}

}  // namespace editor
