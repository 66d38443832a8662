#pragma once
// The bottom bar: the TimeSkip strip, play and pause, what a tap on a timeline does, the note
// type added, which timelines are shown, hiding the left panel and the clipboard buttons.
#include "play/play_view.h"

namespace editor {

class EditorScreen;

class PanelBottom {
 public:
  explicit PanelBottom(EditorScreen& screen);
  ~PanelBottom();
  PanelBottom(const PanelBottom&) = delete;
  PanelBottom& operator=(const PanelBottom&) = delete;
  // Draws the bar into the window rectangle r.
  void gui(const play::Rect& r);

 private:
  EditorScreen& screen_;
};

}  // namespace editor
