/*
 * Checks that the selection can host a recording and later swaps it for the recorded path.
 * start_record copies the span of the chosen pair into the MousePath. generate_event then asks
 * that path for its pairs, carries each point from the recording screen to preview units and on
 * into the parent's frame, and builds one x and one y event per pair before the edit road touches
 * the layer.
 */
#include "editor/model/path_recorder_edit.h"

#include <cmath>
#include <numbers>

#include "core/messages.h"
#include "core/play_scene.h"

namespace editor {

using core::Channel;
using core::EventPtr;

bool start_record(MousePath& path, const EditorState& state) {
  const auto& sel = state.editing_event();
  if (sel.size() >= 2 && sel[0] && sel[1]) {
    const core::Event& a = *sel[0];
    const core::Event& b = *sel[1];
    bool pair = (a.type == Channel::x && b.type == Channel::y) ||
                (a.type == Channel::y && b.type == Channel::x);
    // Compared in seconds, while the span handed to the path is the beat times of sel[0].
    if (pair && a.start_time_second == b.start_time_second &&
        a.end_time_second == b.end_time_second) {
      path.estart_time = a.start_time;
      path.eend_time = a.end_time;
      return true;
    }
  }
  DebugLayer.add_text("选择同时起始/结束的X，Y事件各一个以使用");
  return false;
}

// With no parent, or a line that is its own parent, only the scale and the flip of y apply.
// Example: parent at (100, 0) with cos 0 and sin 1, k = 2, point (100, 50): dx = 0 and dy = 50
// give lx = 50 and ly = 0, so the result is x 25, y 0.
Vec2 to_parent_frame(Vec2 p, const core::JudgeLine& line, double k) {
  double lx = p.x, ly = p.y;
  if (const core::JudgeLine* f = line.father_node; f && f != &line) {
    // The inverse of the parent's placement of its children (JudgeLine::to_screen).
    double dx = p.x - f->position_x, dy = p.y - f->position_y;
    lx = dx * f->cos_angle + dy * f->sin_angle;
    ly = -dx * f->sin_angle + dy * f->cos_angle;
  }
  // Lines place x times k on screen and y upward.
  return {k != 0 ? lx / k : lx, -ly};
}

int generate_event(const MousePath& path, EditorState& state, NoteEventManager& road,
                   const PreviewPlacement& preview) {
  core::JudgeLine* line = state.get_current_line();
  if (!line) return 0;
  core::EventLayer* layer = state.get_current_event_layer();
  double k = state.scene.k();
  std::vector<EventPtr> made;
  for (const MousePath::Pair& pair : path.pairs()) {
    Vec2 v = to_parent_frame(preview.to_preview(pair.point), *line, k);
    for (Channel c : {Channel::x, Channel::y}) {
      auto e = std::make_shared<core::Event>();
      e->type = c;
      e->easing_mode = 0;
      e->easing_type = 1;
      e->link_group = 0;
      e->bpm_factor = line->bpm_factor;
      e->set_start_time(pair.start);
      e->set_end_time(pair.end);
      e->start_value = e->end_value = c == Channel::x ? v.x : v.y;
      made.push_back(std::move(e));
    }
  }
  // The selection changes as the events go; take it first.
  std::vector<EventPtr> selected = state.editing_event();
  if (!selected.empty()) road.remove_event(selected, *layer);
  return road.add_event(made, *layer);
}

}  // namespace editor
