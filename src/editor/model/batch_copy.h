#pragma once
// The batch copy: repeats clipboard 1's events into target layers, each repetition further on
// in time and value. Straight into the chart; the history records none of it.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/event.h"
#include "editor/model/editor_state.h"

namespace editor {

class BatchCopy {
 public:
  // A run that would make more events than this is refused: every speed copy can make a quarter
  // of a million speed points, so an unbounded run freezes the editor.
  static constexpr long long max_new_events = 100000;

  explicit BatchCopy(EditorState& state);
  EditorState& state;

  struct Target {
    std::weak_ptr<core::JudgeLine> line;
    const core::EventLayer* layer = nullptr;  // compared, never followed, until found again
    int line_number = 0, layer_number = 0;
  };

  // The panel's fields.
  double cycle = 1;
  std::string time_add_start = "0 0 1", time_add_end = "0 0 1";
  // Start and end increments per channel, as typed; text that is no number reads as 0.
  std::map<core::Channel, std::array<std::string, 2>> value_add;
  bool flip_value = false;  // kept for the panel; nothing reads it yet
  int line_value = -1, layer_value = -1;

  std::vector<Target> target_list;

  // The add button; false (with a message) when the line or ordinary layer does not exist.
  bool add_target();
  // One row per target: its label, and whether its line and layer are still there.
  struct Row {
    std::string label;
    bool line_ok = false, layer_ok = false;
  };
  std::vector<Row> reload_targets() const;
  void remove_target(std::size_t index);

  // The run button. Returns how many copies stayed in the chart; -1 when the run was refused.
  long long run();

  // Channels with a value row, in the panel's order.
  static const std::array<core::Channel, 7> value_channels;

 private:
  // The target's line and layer as they are now; null when gone.
  core::JudgeLine* live_line(const Target& t) const;
  core::EventLayer* live_layer(const Target& t, core::JudgeLine* line) const;
};

}  // namespace editor
