#pragma once
// The line manager's tree of lines by parent, and the choice of one line in it.
#include <string>
#include <vector>

#include "core/judge_line.h"

namespace editor {

struct LineTreeItem {
  int id = 0;
  std::string text;           // "3_Untitled"
  std::vector<int> children;  // line ids, in list order
};

struct LineTree {
  std::vector<int> roots;           // line ids under the invisible root
  std::vector<LineTreeItem> items;  // by line id
  std::vector<int> placed_at_top;   // lines whose parents loop or are missing
};

// Places each line under its parent, whatever the order of the list; lines whose parent chain
// loops (or names no line) go to the top level, so the build always ends.
LineTree build_line_tree(const std::vector<core::JudgeLinePtr>& lines);

// The line manager's state: the chosen line and the texts of its title and delete prompt.
class LineManager {
 public:
  void load_lines(const std::vector<core::JudgeLinePtr>& lines);
  const LineTree& tree() const { return tree_; }
  // A tree item was chosen by its text: the number before the first "_".
  bool select(const std::string& item_text);
  // Chooses line `id` of the tree as listed (false when it has no such line).
  bool choose(int id);
  // Nothing chosen: after a deletion the numbers moved, so no line is chosen by accident.
  void clear_choice() {
    select_line_id = -1;
    title.clear();
  }
  bool chosen() const {
    return select_line_id >= 0 && select_line_id < static_cast<int>(tree_.items.size());
  }
  int select_line_id = 0;
  std::string title;
  std::string delete_title() const { return "删除线"; }
  std::string delete_body() const { return "确认删除线：" + std::to_string(select_line_id) + "？"; }

 private:
  LineTree tree_;
};

}  // namespace editor
