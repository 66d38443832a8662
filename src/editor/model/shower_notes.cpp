/*
 * Turns touches on a vertical strip into edits of the current line's notes, and works out the
 * rectangles that draw them. The gesture handlers share moving_note_node: on_touch sets it,
 * on_hold_drag moves it along with the selection, and both release handlers clear it. A drag
 * writes into the notes at once and is handed to road_ only when the finger lifts. Lookups by time
 * depend on line.notes being sorted by start_time_second, since first_reaching and
 * get_note_by_time search it by halves.
 */
#include "editor/model/shower_notes.h"

#include <algorithm>
#include <cmath>

#include "core/chart_file.h"
#include "core/play_scene.h"

namespace editor {

using core::BeatTime;
using core::NotePtr;

NoteShower::NoteShower(NoteEventManager& road) : road_(road), state_(road.state) {}

// With width 1000 and 20 lanes a lane is 50 wide, so lane 0 is centred at 25 and lane 19 at 975.
double NoteShower::lane_x(int i) const {
  const int n = vline_number;
  return n > 0 ? width / n / 2 * (2 * i + 1) : 0;
}

double NoteShower::correct_pos(double x) const {
  const int n = vline_number;
  if (n <= 0 || !(width > 0)) return x;
  // Lane centres lie at step/2 + k*step, and k is the nearest such index. With step 50, x = 60
  // gives floor(0.7 + 0.5) = 1, so the result is 75. k is not held to the lane range: x = -10
  // gives k = -1 and -25.
  const double step = width / n;
  const double k = std::floor((x - step / 2) / step + 0.5);
  return step / 2 * (2 * k + 1);
}

double NoteShower::note_x_at(double x) const {
  const int n = vline_number;
  const double range = shower_size();
  // Without lanes there is nothing to snap to, so x is only converted and rounded to six decimals.
  if (n <= 0 || !(width > 0)) return std::round(shower_to_note(x) * 1e6) / 1e6;
  const double step = width / n;
  const double k = std::floor((x - step / 2) / step + 0.5);
  // The lane index comes from strip pixels but the result is built from the chart range, so strip
  // width adds no rounding error. With a range of 2000 and 20 lanes, k = 1 gives 100 * 1.5 - 1000
  // = -850.
  return range / n * (k + 0.5) - range / 2;
}

double NoteShower::longest_hold(const core::JudgeLine& line) const {
  // Every edit of the scene's notes moves its revision: the longest hold is looked for again.
  const std::uint64_t rev = state_.scene.edit_revision();
  HoldCache& c = hold_cache_;
  // All three keys must match. The count and the revision catch changes within one line, and the
  // pointer catches a switch to another line.
  if (c.line == &line && c.count == line.notes.size() && c.revision == rev) return c.longest;
  c.line = &line;
  c.count = line.notes.size();
  c.revision = rev;
  c.longest = 0;
  for (const auto& n : line.notes)
    if (std::isfinite(n->end_time_second - n->start_time_second))
      c.longest = std::max(c.longest, n->end_time_second - n->start_time_second);
  return c.longest;
}

std::size_t NoteShower::first_reaching(const core::JudgeLine& line, double t) const {
  // A note that starts before `from` ends before t even if it is the longest hold. With a longest
  // hold of 4 s and t = 10, a note starting at 5.9 is over by 9.9. The bound is only a lower one:
  // notes after it may also end before t, so callers still test each note.
  const double from = t - longest_hold(line);
  auto it = std::lower_bound(line.notes.begin(), line.notes.end(), from,
                             [](const NotePtr& n, double v) { return n->start_time_second < v; });
  return static_cast<std::size_t>(it - line.notes.begin());
}

NotePtr NoteShower::get_note_by_time(double time, double x) const {
  const core::JudgeLine* line = state_.get_current_line();
  if (!line || !std::isfinite(time)) return nullptr;
  // The slack widens the pick past a note's end and shrinks as beat_space grows.
  const double slack = delect_space / 1000 / beat_space;
  // Notes starting before this one cannot reach `time` even as the longest hold.
  const std::size_t lo = first_reaching(*line, time - slack);
  auto end = std::upper_bound(line->notes.begin(), line->notes.end(), time,
                              [](double v, const NotePtr& n) { return v < n->start_time_second; });
  // Walks back from the last note that starts at or before `time`. The first one within pick_width
  // of x decides the result: if it ended more than the slack ago the answer is null, and earlier
  // notes are not tried.
  for (auto it = end; it != line->notes.begin() + static_cast<std::ptrdiff_t>(lo);) {
    --it;
    const core::Note& n = **it;
    if (std::abs(note_to_shower(n.position_x) - x) < pick_width)
      return n.end_time_second < time - slack ? nullptr : *it;
  }
  return nullptr;
}

NotePtr NoteShower::pick(const ShowerEvent& e) const {
  return get_note_by_time(get_time_by_pos(e.y), e.x);
}

void NoteShower::select_note(const std::vector<NotePtr>& notes, bool add_history) {
  if (add_history)
    select_notes(road_, notes);
  else
    state_.select_notes(notes);
}

void NoteShower::cancel_select(const std::vector<NotePtr>& notes, bool add_history) {
  if (add_history)
    deselect_notes(road_, notes);
  else
    state_.deselect_notes(notes);
}

// Goes straight to state_, so clearing adds nothing to the history, unlike select_note with its
// default argument.
void NoteShower::clear_select() { state_.clear_note_selection(); }

void NoteShower::remove(const NotePtr& note) {
  if (!note) return;
  if (core::JudgeLine* line = state_.get_current_line()) road_.remove_note(note, *line);
}

void NoteShower::on_touch(const ShowerEvent& e) {
  moving_note_node = pick(e);
  add_pos = 0;
  // Makes the first drag step take its time reference from the newly grabbed note instead of the
  // previous gesture's.
  hold_last_set_ = false;
}

void NoteShower::on_released(const ShowerEvent& e) {
  moving_note = false;
  moving_note_node.reset();
  const NotePtr picked = pick(e);
  switch (state_.mode) {
    case EditMode::add: {
      // A hold in progress takes this tap as its end, so this comes before picking: a tap on an
      // existing note still finishes the hold.
      if (state_.adding_hold) {
        finish_hold(road_, get_beat_by_pos(e.y));
        return;
      }
      if (picked) {
        if (state_.is_selected(picked.get())) {
          cancel_select({picked});
        } else {
          // In add mode a tap leaves the picked note as the sole selection. In select mode it is
          // added to the others.
          clear_select();
          select_note({picked});
        }
        return;
      }
      core::JudgeLine* line = state_.get_current_line();
      if (!line) {
        tap_add_note(road_, nullptr);  // says why
        return;
      }
      NotePtr note = core::note_from_json(core::Note::note_template(), line->bpm_factor);
      if (!note) return;
      note->type = state_.adding_note_type;
      note->position_x = note_x_at(e.x);
      const BeatTime at = get_beat_by_pos(e.y);
      note->set_start_time(at);
      // Start and end get the same beat, so a tapped note has no length.
      note->set_end_time(BeatTime(at.whole, at.num, at.den));
      tap_add_note(road_, note);
      return;
    }
    case EditMode::remove:
      remove(picked);
      return;
    case EditMode::select:
      if (!picked) return;
      if (state_.is_selected(picked.get()))
        cancel_select({picked});
      else
        select_note({picked});
      return;
  }
}

void NoteShower::on_hold_drag(const ShowerEvent& e) {
  const EditMode mode = state_.mode;
  // Without a grabbed note, a drag outside select mode erases whatever passes under the finger,
  // just as remove mode does.
  if (mode == EditMode::remove || (mode != EditMode::select && !moving_note_node)) {
    remove(pick(e));
    return;
  }
  add_pos += e.dx;
  if (!moving_note_node) return;  // select mode: the box follows the finger
  const NotePtr grabbed = moving_note_node;
  const bool grabbed_selected = state_.is_selected(grabbed.get());
  // The first drag step fixes the set of notes for the whole gesture and stores their strip x.
  // move_.begin gets them before any position or time is written, so this block has to stay ahead
  // of the writes below.
  if (!moving_note) {
    moving_note = true;
    note_pos_.clear();
    std::vector<NotePtr> moved;
    for (const auto& n : state_.editing_note()) moved.push_back(n);
    // An unselected grabbed note moves together with the selection. The test keeps a selected one
    // from being listed twice.
    if (!grabbed_selected) moved.push_back(grabbed);
    for (const auto& n : moved) note_pos_.emplace_back(n, note_to_shower(n->position_x));
    move_.begin(moved);
    hide_box();
  }
  // Across: lane by lane, each from where it stood.
  for (const auto& [n, x0] : note_pos_) n->position_x = note_x_at(x0 + add_pos);
  // Along: the grabbed note's start follows the grid line under the finger.
  if (!hold_last_set_) {
    hold_last_time = grabbed->start_time;
    hold_last_set_ = true;
  }
  const BeatTime m = get_beat_by_pos(e.y);
  // The finger is still on the same beat, so only the lanes can have changed.
  if (m.beats() == hold_last_time.beats()) return;
  // A step that would take a note beyond what a time holds is not taken.
  const auto d = core::Tools::fraction_add_sub(m, grabbed->start_time, false);
  if (!d) return;
  // All starts and ends are tried before one is written. If a single note cannot take the step,
  // none moves in time and the group keeps its spacing.
  for (const auto& [n, x0] : note_pos_) {
    (void)x0;
    if (!core::Tools::fraction_add_sub(n->start_time, *d, true) ||
        !core::Tools::fraction_add_sub(n->end_time, *d, true))
      return;
  }
  hold_last_time = m;
  // d was fixed before this loop. It must not be worked out again here, because the grabbed note's
  // own start changes on the way.
  for (const auto& [n, x0] : note_pos_) {
    (void)x0;
    n->set_start_time(*core::Tools::fraction_add_sub(n->start_time, *d, true));
    n->set_end_time(*core::Tools::fraction_add_sub(n->end_time, *d, true));
    if (n->from_line_node) n->from_line_node->reload_note(n);
  }
}

void NoteShower::on_hold_released(const ShowerEvent& e) {
  // A long press in add mode that moved no note deletes the note under the finger.
  if (state_.mode == EditMode::add && !moving_note) remove(pick(e));
  if (moving_note) {
    moving_note = false;
    // Closes what move_.begin opened, once the notes hold their final places.
    move_.finish(road_);
    note_pos_.clear();
  }
  moving_note_node.reset();
}

void NoteShower::on_box_selected(const ShowerRect& box) {
  const core::JudgeLine* line = state_.get_current_line();
  if (!line) return;
  // Only notes whose span can meet the box's times are looked at.
  const double t_low = get_time_by_pos(box.bottom()), t_high = get_time_by_pos(box.y);
  std::vector<NotePtr> hit;
  for (std::size_t i = first_reaching(*line, t_low); i < line->notes.size(); ++i) {
    const NotePtr& n = line->notes[i];
    // Notes are sorted by start, so all later ones begin above the box too.
    if (n->start_time_second > t_high) break;
    const double x = note_to_shower(n->position_x);
    if (!box.meets_x(x - box_margin, x + box_margin)) continue;
    const double y0 = y_of(n->end_time_second), y1 = y_of(n->start_time_second);
    if (box.meets_y(std::min(y0, y1), std::max(y0, y1))) hit.push_back(n);
  }
  select_note(hit);
}

ShowerRect NoteShower::note_rect(const core::Note& n, double start_s, double end_s) const {
  const double x = note_to_shower(n.position_x);
  if (n.is_hold()) {
    const double top = y_of(end_s), bottom = y_of(start_s);
    // A hold whose length is zero or reversed on screen still gets a bar 20 pixels high, centred
    // on its start.
    if (bottom - top <= 0)
      return {x - hold_half_width, bottom - min_bar_height / 2, 2 * hold_half_width,
              min_bar_height};
    return {x - hold_half_width, top, 2 * hold_half_width, bottom - top};
  }
  // Our icons are square pictures with the note in the middle: drawn 130 px wide, centred.
  const int k = n.kind();
  const double y = y_of(start_s);
  const double w = icon_box;
  // Keeps the picture's proportions: an icon of 200 by 50 is drawn 130 by 32.5. A width of zero
  // falls back to a square.
  const double h = icon_w[k] > 0 ? icon_box * icon_h[k] / icon_w[k] : icon_box;
  return {x - w / 2, y - h / 2, w, h};
}

void NoteShower::visible_notes(std::vector<TimelineItem>& out) const {
  out.clear();
  const core::JudgeLine* line = state_.get_current_line();
  if (!line) return;
  const double t_bottom = get_time_by_pos(height + 2 * min_bar_height);
  for (std::size_t i = first_reaching(*line, t_bottom); i < line->notes.size(); ++i) {
    const core::Note& n = *line->notes[i];
    const ShowerRect r = note_rect(n, n.start_time_second, n.end_time_second);
    if (r.bottom() < 0) break;  // this and every later note lie above the top
    // A note wholly below the strip is skipped rather than ending the loop, since a later one may
    // be visible.
    if (r.y > height) continue;
    out.push_back({r, n.kind(), state_.is_selected(&n), false});
  }
}

void NoteShower::ghosts(std::vector<TimelineItem>& out) const {
  out.clear();
  const ClipBoard& clip = state_.clip_board;
  if (!pasting || clip.notes.empty()) return;
  const core::Note* fn = core::Tools::get_minimum_time(clip.notes);
  const core::Event* fe = core::Tools::get_minimum_time(clip.events);
  // The earliest clipboard time, counting events as well, is the origin that lands on the now
  // line. With the origin at beat 4 and the now line at beat 10, a note at beat 6 shows at 12.
  // Notes therefore keep their distance from an event copied ahead of them.
  const BeatTime f = fe && (!fn || fe->start_time_second < fn->start_time_second) ? fe->start_time
                                                                                  : fn->start_time;
  const BeatTime g = get_beat_by_pos(now_line_y());
  for (const auto& n : clip.notes) {
    // Where a clipboard time lands; a note that would land beyond any time shows no ghost.
    auto at = [&](const BeatTime& t) {
      auto rel = core::Tools::fraction_add_sub(t, f, false);
      auto to = rel ? core::Tools::fraction_add_sub(g, *rel, true) : std::nullopt;
      return to ? core::Tools::array_beat_to_second(*to) : std::nan("");
    };
    ShowerRect r;
    if (n->is_hold()) {
      const double top = at(n->end_time);
      const double len = n->end_time_second - n->start_time_second;
      r = note_rect(*n, top - len, top);
    } else {
      const double s = at(n->start_time);
      r = note_rect(*n, s, s);
    }
    // `at` gives NaN when the beat arithmetic fails, and such a rectangle must not reach the
    // drawing list.
    if (std::isnan(at(n->is_hold() ? n->end_time : n->start_time))) continue;
    out.push_back({r, n->kind(), false, true});
  }
}

}  // namespace editor
