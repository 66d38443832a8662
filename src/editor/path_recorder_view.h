#pragma once
// The recording screen over the editor: takes the pointer path, draws it (raw, smoothed, speed,
// markers, the running marker), and holds the event-count slider and the generate button.
#include <imgui.h>

#include <functional>

#include "editor/model/path_recorder.h"

namespace editor::ui {

class PathRecorderView {
 public:
  explicit PathRecorderView(MousePath& path);

  std::function<void()> generate;  // the generate button
  std::function<void()> cancel;    // back to the editor without generating

  // The whole screen over `area` (top-left, size); call once per frame while it is shown.
  void draw(ImVec2 pos, ImVec2 size);
  // The path's picture alone, in screen coordinates offset by `origin`.
  static void draw_path(ImDrawList* dl, ImVec2 origin, const MousePath& path, double elapsed);

 private:
  MousePath& path_;
  int slider_ = 200;
  double opened_at_ = -1;
};

}  // namespace editor::ui
