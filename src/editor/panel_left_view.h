#pragma once
// The left tool panel: the edited line and layer, grid, jump, playback speed and view controls,
// the checks and statistics, saving and leaving.
#include "play/play_view.h"

namespace editor {

class EditorScreen;

class PanelLeft {
 public:
  explicit PanelLeft(EditorScreen& screen);
  ~PanelLeft();
  PanelLeft(const PanelLeft&) = delete;
  PanelLeft& operator=(const PanelLeft&) = delete;
  // Draws the panel into the window rectangle r.
  void gui(const play::Rect& r);

 private:
  EditorScreen& screen_;
};

}  // namespace editor
