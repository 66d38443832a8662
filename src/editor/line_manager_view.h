#pragma once
// The line manager: a sub-screen over the editor with the lines as a tree by parent, to pick,
// edit or delete a line (model/line_tree.h).
#include "play/play_view.h"

namespace editor {

class EditorScreen;

class LineManagerView {
 public:
  explicit LineManagerView(EditorScreen& screen);
  ~LineManagerView();
  LineManagerView(const LineManagerView&) = delete;
  LineManagerView& operator=(const LineManagerView&) = delete;
  bool is_open() const { return open_; }
  void open() { open_ = true; }
  void close() { open_ = false; }
  // Draws the sub-screen over the whole window while it is open.
  void gui();

 private:
  EditorScreen& screen_;
  bool open_ = false;
};

}  // namespace editor
