#pragma once
// The time input's rules: a start and an end time (or one time), typed or stepped by a grid step
// or a beat, and the neighbours' end or start taken from the extra menus. The ImGui control
// (editor/time_input_view.h) edits a copy of a field and hands it over when editing ends.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/beat_time.h"

namespace core {
struct Event;
}

namespace editor {

class TimeValueInput {
 public:
  // Grid subdivisions shared by every time input; the tool panel sets it with the grid.
  static inline int sub_vline_num = 4;

  TimeValueInput();

  // [0, 1, n] with n the grid when this input was made, and one beat.
  std::array<core::BeatTime, 2> time_add;
  std::shared_ptr<core::Event> last, next;  // the edited event's neighbours in its channel
  bool limit_equality = true;
  std::function<void()> changed;

  const core::BeatTime& start_time() const { return start_time_; }
  const core::BeatTime& end_time() const { return end_time_; }
  // The two fields' texts (what they show when nobody is typing in them).
  std::string start_text, end_text;

  bool single_time_mode() const { return single_time_mode_; }
  bool end_row_visible() const { return !single_time_mode_; }
  void set_single_time_mode(bool on) { single_time_mode_ = on; }
  // True hides the extra menus; they show only while it is false.
  bool show_extra() const { return show_extra_; }
  void set_show_extra(bool v) { show_extra_ = v; }
  bool extra_visible() const { return !show_extra_; }

  // Shows the two times, exchanged when the start lies after the end.
  void set_time(const core::BeatTime& start, const core::BeatTime& end);
  // Step buttons: the start (or the end) forward or back by time_add[step]. Refused steps
  // change nothing and say nothing.
  void change_time(bool start, bool add, int step);
  // Editing of a field started or ended; on the end both fields' texts are read. A text that is
  // not three whole numbers is refused with a message and the fields show the times again.
  void start_time_enter(bool editing) { time_enter(editing); }
  void end_time_enter(bool editing) { time_enter(editing); }
  // Item 0 of the start menu / of the end menu.
  void extra_start(int item);
  void extra_end(int item);

 private:
  void time_enter(bool editing);
  void notify() {
    if (changed) changed();
  }

  core::BeatTime start_time_{0, 0, 1};
  core::BeatTime end_time_{1, 0, 1};
  bool single_time_mode_ = false;
  bool show_extra_ = true;
};

}  // namespace editor
