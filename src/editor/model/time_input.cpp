/*
 * Keeps a start and an end time in step with the two texts that show them. Typed text, step
 * buttons and neighbour menus each have their own checks, and accepted input ends in notify.
 * Refused typing restores the texts from the stored times, while a refused step leaves everything
 * untouched.
 */
#include "editor/model/time_input.h"

#include "core/event.h"
#include "core/messages.h"

namespace editor {

using core::BeatTime;
using core::Tools;

TimeValueInput::TimeValueInput()
    : time_add{BeatTime(0, 1, sub_vline_num > 0 ? sub_vline_num : 1), BeatTime(1, 0, 1)} {
  set_time(start_time_, end_time_);
}

void TimeValueInput::set_time(const BeatTime& start, const BeatTime& end) {
  start_time_ = start;
  end_time_ = end;
  // Callers also pass this object's own members, so start and end may be aliases of them. The
  // comparison has to come before the swap, and neither parameter may be read after it.
  if (start.beats() > end.beats()) std::swap(start_time_, end_time_);
  start_text = Tools::array_beat_to_string(start_time_);
  end_text = Tools::array_beat_to_string(end_time_);
}

namespace {

// Three whole numbers at single blanks, nothing else: "1 a 4" or "1.5 0 1" are not times.
bool whole_numbers(const std::string& text) {
  int pieces = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t j = i;
    if (j < text.size() && text[j] == '-') ++j;
    const std::size_t digits = j;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    // Rejects an empty piece, so a lone minus, a doubled blank and a trailing blank all fail.
    if (j == digits) return false;
    ++pieces;
    if (j == text.size()) return pieces == 3;
    if (text[j] != ' ') return false;
    i = j + 1;
  }
}

}  // namespace

void TimeValueInput::time_enter(bool editing) {
  if (editing) return;
  BeatTime start, end;
  bool ok = whole_numbers(start_text) && Tools::string_to_beat_time(start_text, start);
  // One time: the hidden end field is not the user's, so it follows the start.
  if (single_time_mode_)
    end = start;
  else
    ok = ok && whole_numbers(end_text) && Tools::string_to_beat_time(end_text, end);
  if (!ok) {
    DebugLayer.add_text("时间格式错误：请输入以空格分隔的三个整数，例如 1 2 4", "error");
    // The stored times are still the old ones, so this puts their texts back over the bad input.
    set_time(start_time_, end_time_);
    return;
  }
  if (start.beats() < 0 || end.beats() < 0) {
    DebugLayer.add_text("时间不能早于第0拍", "error");
    set_time(start_time_, end_time_);
    return;
  }
  set_time(start, end);
  notify();
}

void TimeValueInput::change_time(bool start, bool add, int step) {
  // step indexes time_add: 0 is the grid step, 1 is one beat.
  if (step < 0 || step > 1) return;
  auto stepped = Tools::fraction_add_sub(start ? start_time_ : end_time_, time_add[step], add);
  if (!stepped) return;  // beyond what a time holds: refused like a step below 0
  BeatTime t = *stepped;
  if (t.beats() < 0) return;
  if (!single_time_mode_) {
    double v = t.beats(), s = start_time_.beats(), e = end_time_.beats();
    // With limit_equality the two times may not meet: from start 1 and end 2, moving the start one
    // beat on is refused. Without it they may be equal but not cross.
    if (limit_equality ? (start ? v >= e : v <= s) : (start ? v > e : v < s)) return;
  }
  // In single mode both blocks run, so start and end stay the same time.
  if (start || single_time_mode_) {
    start_time_ = t;
    start_text = Tools::array_beat_to_string(t);
  }
  if (!start || single_time_mode_) {
    end_time_ = t;
    end_text = Tools::array_beat_to_string(t);
  }
  notify();
}

void TimeValueInput::extra_start(int item) {
  if (item != 0) return;
  // set_time exchanges the two if the neighbour's end lies after the present end. notify runs even
  // when there is no neighbour.
  if (last) set_time(last->end_time, end_time_);
  notify();
}

void TimeValueInput::extra_end(int item) {
  if (item != 0) return;
  if (next) set_time(start_time_, next->start_time);
  notify();
}

}  // namespace editor
