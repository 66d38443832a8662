/*
 * Edits and lists the events of the current layer, one column per channel. Picking, box selection
 * and drawing share the same column centres and rely on each channel's list being sorted by start
 * time. A press remembers the event under the pointer; the first hold-drag call then opens a move
 * through drag_, later calls shift the events by grid steps, and the release closes it. Taps work
 * without that memory and pick again where the pointer was let go.
 */
#include "editor/model/shower_events.h"

#include <algorithm>
#include <cmath>

namespace editor {

using core::BeatTime;
using core::Channel;
using core::EventPtr;

namespace {

bool is_speed(const core::Event& e) { return e.type == Channel::undivided_speed; }

// Index of the last event of a channel list (sorted by start) starting at or before t, or -1.
int last_starting_by(const std::vector<EventPtr>& list, double t) {
  // Finds the first start after t and steps back one, so a start equal to t counts: starts 1, 2,
  // 2, 5 with t = 2 give index 2.
  auto it = std::upper_bound(list.begin(), list.end(), t,
                             [](double v, const EventPtr& e) { return v < e->start_time_second; });
  return static_cast<int>(it - list.begin()) - 1;
}

}  // namespace

EventShower::EventShower(NoteEventManager& road) : road_(road), state_(road.state) {}

// The extended layer has its own slot on the line, while ordinary layers are looked up by index;
// no line or an index out of range gives null, which callers have to check.
core::EventLayer* EventShower::layer() const {
  core::JudgeLine* line = state_.get_current_line();
  if (!line) return nullptr;
  const int id = state_.editing_event_layer;
  if (id == EditorState::extended_layer) return line->extended.get();
  if (id < 0 || id >= static_cast<int>(line->event_layers.size())) return nullptr;
  return line->event_layers[static_cast<std::size_t>(id)].get();
}

std::vector<Channel> EventShower::type_list() const {
  if (extended())
    return {core::EventLayer::types_list_extended.begin(),
            core::EventLayer::types_list_extended.end()};
  return {core::EventLayer::types_list.begin(), core::EventLayer::types_list.end()};
}

std::vector<double> EventShower::get_division_centers(double w, int n) {
  std::vector<double> out;
  // A width of 400 with 5 columns gives centres 40, 120, 200, 280 and 360.
  for (int i = 0; i < n; ++i) out.push_back(w / n * (i + 0.5));
  return out;
}

Channel EventShower::get_type_by_pos(double x) const {
  const std::vector<Channel> types = type_list();
  const int n = static_cast<int>(types.size());
  int i = width > 0 ? static_cast<int>(std::floor(x / (width / n))) : 0;
  // An x outside the strip falls to the nearest edge column, as does x equal to the width, which
  // would otherwise give index n.
  return types[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
}

int EventShower::column_of(Channel c, const std::vector<Channel>& types) const {
  for (std::size_t i = 0; i < types.size(); ++i)
    if (types[i] == c) return static_cast<int>(i);
  return static_cast<int>(types.size()) - 1;  // no column of its own: the last one
}

EventPtr EventShower::get_event_by_time(double time, double x) const {
  core::EventLayer* l = layer();
  if (!l || !std::isfinite(time)) return nullptr;
  const std::vector<Channel> types = type_list();
  const std::vector<double> centres = get_division_centers(width, int(types.size()));
  for (std::size_t i = 0; i < types.size(); ++i) {
    // A touch between two bars, 40 pixels or more from each centre, picks nothing. Where columns
    // are narrower than a bar, the leftmost match decides, even if it holds no event there.
    if (!(std::abs(centres[i] - x) < event_width / 2)) continue;
    const core::EventManager* c = l->channel(types[i]);
    if (!c) return nullptr;
    // Only the latest event begun by this time is tested, so where events overlap the later start
    // wins.
    const int k = last_starting_by(c->list, time);
    if (k < 0) return nullptr;
    const EventPtr& e = c->list[static_cast<std::size_t>(k)];
    const double slack = delect_space / 1000 / beat_space;
    // Both ends are exclusive while delect_space is 0: a touch exactly on the border between two
    // adjoining events picks neither.
    return e->start_time_second < time && e->end_time_second > time - slack ? e : nullptr;
  }
  return nullptr;
}

EventPtr EventShower::pick(const ShowerEvent& e) const {
  return get_event_by_time(get_time_by_pos(e.y), e.x);
}

void EventShower::select_event(const EventPtr& e) {
  if (e) state_.select_events({e});
}

void EventShower::cancel_select(const EventPtr& e) {
  if (e) state_.deselect_events({e});
}

void EventShower::clean_select() { state_.clear_event_selection(); }

void EventShower::on_touch(const ShowerEvent& e) {
  // Kept for the whole gesture: whether an event was under the press decides later if a hold-drag
  // moves, erases or draws the box.
  moving_note_node = pick(e);
  hold_last_set_ = false;
}

void EventShower::on_released(const ShowerEvent& e) {
  moving_note = false;
  moving_note_node.reset();
  const EventPtr picked = pick(e);
  const EditMode mode = state_.mode;
  if (mode == EditMode::remove) {
    if (core::EventLayer* l = picked ? layer() : nullptr) road_.remove_event(picked, *l);
    return;
  }
  // While an event is waiting for its end, a tap on an existing event doesn't select it but falls
  // through to set that end.
  if (!state_.adding_event && picked) {
    // Tapping a selected event drops just that one from the selection; tapping another replaces
    // the whole selection with it.
    if (state_.is_selected(picked.get())) {
      cancel_select(picked);
    } else {
      clean_select();
      select_event(picked);
    }
    return;
  }
  if (mode != EditMode::add) return;
  if (state_.adding_event) {
    finish_event(road_, get_beat_by_pos(e.y));
    return;
  }
  core::EventLayer* l = state_.get_current_event_layer();  // says so when the line lacks it
  if (!l || !l->line) return;
  auto ev = std::make_shared<core::Event>();
  ev->type = get_type_by_pos(e.x);
  const BeatTime at = get_beat_by_pos(e.y);
  ev->bpm_factor = l->line->bpm_factor;
  ev->set_start_time(at);
  // The event starts with no length; the second tap passes its grid beat to finish_event.
  ev->set_end_time(BeatTime(at.whole, at.num, at.den));
  ev->start_value = core::channel_default(ev->type);
  ev->end_value = core::channel_default(ev->type);
  tap_add_event(road_, ev);
}

void EventShower::on_hold_drag(const ShowerEvent& e) {
  const EditMode mode = state_.mode;
  core::EventLayer* l = layer();
  if (!l) return;
  // Outside select mode, a drag that began on empty space erases what it passes, just as in remove
  // mode.
  if (mode == EditMode::remove || (mode != EditMode::select && !moving_note_node)) {
    if (EventPtr p = pick(e)) road_.remove_event(p, *l);
    return;
  }
  if (!moving_note_node) return;  // select mode: the box follows the finger
  const EventPtr grabbed = moving_note_node;
  std::vector<EventPtr> moved = state_.editing_event();
  // A grabbed event outside the selection moves along with it without becoming selected.
  if (!state_.is_selected(grabbed.get())) moved.push_back(grabbed);
  if (!moving_note) {
    moving_note = true;
    // move() has already made the box by now in select mode; hiding it keeps release() from
    // selecting with it after the move.
    hide_box();
    // Has to come before the first change of times below, so the drag begins with the events still
    // in their old places.
    drag_.begin(road_, moved, *l);
  }
  if (!hold_last_set_) {
    // Starting from the event's own start means nothing moves while the pointer stays on that grid
    // line.
    hold_last_time = grabbed->start_time;
    hold_last_set_ = true;
  }
  const BeatTime m = get_beat_by_pos(e.y);
  if (m.beats() == hold_last_time.beats()) return;
  // A step that would take an event beyond what a time holds is not taken.
  const auto d = core::Tools::fraction_add_sub(m, grabbed->start_time, false);
  // The step is measured from the grabbed event, which lands on the grid line while the others
  // keep their distance: grabbed at beat 2 and dragged to 3 1/4, the step is 1 1/4, and an event
  // at 5 goes to 6 1/4.
  if (!d) return;
  // Every event is tested before one is changed, so the group moves as a whole or not at all.
  for (const auto& ev : moved)
    if (!core::Tools::fraction_add_sub(ev->start_time, *d, true) ||
        !core::Tools::fraction_add_sub(ev->end_time, *d, true))
      return;
  hold_last_time = m;
  bool speed = false;
  for (const auto& ev : moved) {
    // A selected event that isn't in this layer stays put, although it took part in the test
    // above.
    if (!road::event_in_layer(*l, ev.get())) continue;
    ev->set_start_time(*core::Tools::fraction_add_sub(ev->start_time, *d, true));
    ev->set_end_time(*core::Tools::fraction_add_sub(ev->end_time, *d, true));
    l->reload_event(ev);
    speed = speed || is_speed(*ev);
  }
  // Done once after the loop, when all the speed events have their new times.
  if (speed && l->line) {
    road::rebuild_speed_points(*l);
    state_.reload_speed(*l->line);
  }
}

void EventShower::on_hold_released(const ShowerEvent&) {
  // The repair runs for every drag that took hold of an event, as letting go of it ends the move.
  if (moving_note_node && moving_note) drag_.finish(road_);
  moving_note = false;
  moving_note_node.reset();
}

void EventShower::on_box_selected(const ShowerRect& box) {
  core::EventLayer* l = layer();
  if (!l) return;
  const std::vector<Channel> types = type_list();
  const std::vector<double> centres = get_division_centers(width, int(types.size()));
  const double t_top = get_time_by_pos(0);
  std::vector<EventPtr> hit;
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (!box.meets_x(centres[i] - event_width / 2, centres[i] + event_width / 2)) continue;
    const core::EventManager* c = l->channel(types[i]);
    if (!c) continue;
    for (const auto& ev : c->list) {
      // The list is sorted by start, which is what allows stopping here.
      if (ev->start_time_second > t_top) break;  // wholly above the top: so is the rest
      // Later times have smaller y, so the event's end is the upper edge. The true span is used,
      // not the taller bar drawn for an event without length.
      const double y0 = y_of(ev->end_time_second), y1 = y_of(ev->start_time_second);
      if (box.meets_y(std::min(y0, y1), std::max(y0, y1))) hit.push_back(ev);
    }
  }
  state_.select_events(hit);
}

ShowerRect EventShower::bar(double centre, double start_s, double end_s) const {
  const double top = y_of(end_s), bottom = y_of(start_s);
  // An event without length would be invisible, so it gets a bar of 20 pixels centred on its
  // start; short but non-zero events keep their real height.
  if (bottom - top <= 0)
    return {centre - event_width / 2, bottom - min_bar_height / 2, event_width, min_bar_height};
  return {centre - event_width / 2, top, event_width, bottom - top};
}

void EventShower::visible_events(std::vector<TimelineItem>& out) const {
  out.clear();
  core::EventLayer* l = layer();
  if (!l) return;
  const std::vector<Channel> types = type_list();
  const std::vector<double> centres = get_division_centers(width, int(types.size()));
  const double t_bottom = get_time_by_pos(height + min_bar_height);
  for (std::size_t i = 0; i < types.size(); ++i) {
    const core::EventManager* c = l->channel(types[i]);
    if (!c) continue;
    const auto& list = c->list;
    // Events of a channel follow one another: start at the one that covers the bottom edge,
    // stepping back over any that overlap it.
    int k = std::max(0, last_starting_by(list, t_bottom));
    while (k > 0 && list[static_cast<std::size_t>(k - 1)]->end_time_second >= t_bottom) --k;
    for (std::size_t j = static_cast<std::size_t>(k); j < list.size(); ++j) {
      const core::Event& ev = *list[j];
      const ShowerRect r = bar(centres[i], ev.start_time_second, ev.end_time_second);
      if (r.bottom() < 0) break;
      // A bar wholly below the strip is skipped, not a reason to stop, as later ones may still be
      // visible.
      if (r.y > height) continue;
      out.push_back({r, 0, state_.is_selected(&ev), false});
    }
  }
}

void EventShower::ghosts(std::vector<TimelineItem>& out) const {
  out.clear();
  const ClipBoard& clip = state_.clip_board;
  if (!pasting || clip.events.empty()) return;
  const core::Note* fn = core::Tools::get_minimum_time(clip.notes);
  const core::Event* fe = core::Tools::get_minimum_time(clip.events);
  // The earliest start among the copied notes and events is the anchor that lands on the now line.
  // On a tie the event's start is taken.
  const BeatTime f = fn && (!fe || fn->start_time_second < fe->start_time_second) ? fn->start_time
                                                                                  : fe->start_time;
  const BeatTime g = get_beat_by_pos(now_line_y());
  const std::vector<Channel> types = type_list();
  const std::vector<double> centres = get_division_centers(width, int(types.size()));
  for (const auto& ev : clip.events) {
    // An event that would land beyond any time shows no ghost.
    auto rel = core::Tools::fraction_add_sub(ev->end_time, f, false);
    auto to = rel ? core::Tools::fraction_add_sub(g, *rel, true) : std::nullopt;
    if (!to) continue;
    // The end is placed by beats and the start by the old length in seconds. With the anchor at
    // beat 4, an event ending at 6 and the now line at beat 10, the ghost's top is at beat 12.
    const double top = core::Tools::array_beat_to_second(*to);
    const double len = ev->end_time_second - ev->start_time_second;
    const int col = column_of(ev->type, types);
    out.push_back({bar(centres[static_cast<std::size_t>(col)], top - len, top), 0, false, true});
  }
}

}  // namespace editor
