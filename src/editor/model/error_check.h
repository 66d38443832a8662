#pragma once
// The left panel's error check and statistics as functions of the model. The check repairs
// events against their neighbours and notes against their kind; a speed event outside layer 0 is
// reported and kept (its speed still plays). Nothing here is recorded in the history.
#include <string>
#include <vector>

#include "core/beat_time.h"

namespace core {
class PlayScene;
}

namespace editor {

struct Finding {
  // "zero_length" (event deleted), "reversed" (turned round), "overlap_cut", "overlap_removed",
  // "speed_layer" (kept, a warning), "note_end" (end set to start), "hold_reversed" (swapped).
  std::string kind;
  std::string severity;  // "error" when the check changed the chart, "warn" when it kept it
  std::string message;
  int line = 0;
  int layer = -1;             // events: 0-3, 4 the extended layer
  std::string channel;        // events
  int note = -1;              // notes: index in the line's list as found
  core::BeatTime start, end;  // as found
};

struct CheckReport {
  std::vector<Finding> findings;
  bool changed = false;  // something was repaired or deleted
  bool clean() const { return findings.empty(); }
};

// Shows "开始检查请等待喵", checks and repairs every line, shows "检查完了喵，…" at the end.
CheckReport clean_error_event(core::PlayScene& ps);

struct Statistics {
  long long notes = 0, fake_notes = 0;
  long long x = 0, y = 0, alpha = 0, rotate = 0, speed = 0;
  long long scale_x = 0, scale_y = 0, text = 0, color = 0;
  long long lines = 0, storyboard_lines = 0;
  long long ordinary_total() const { return x + y + alpha + rotate + speed; }
  long long special_total() const { return scale_x + scale_y + text + color; }
};

Statistics data_organize(const core::PlayScene& ps);
// The statistics pop-up's body ("数据"), line by line as the panel shows it.
std::string data_organize_text(const Statistics& s);

}  // namespace editor
