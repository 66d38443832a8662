/*
 * Changes notes, events and the selection on the chart, and for note times, note moves and
 * selection stores closures in the road's history that set the new state again or put the earlier
 * one back. Two-tap entry passes through EditorState: the first tap leaves the object in
 * adding_hold or adding_event, the second takes it out, sets its end and repairs it. The drag
 * classes need begin(), then the changes, then finish(); move_notes and move_events run that whole
 * sequence themselves. A rank among equal starts is saved beside the times, because filing an
 * object again can change that order.
 */
#include "editor/model/actions.h"

#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/play_scene.h"

namespace editor {

using core::BeatTime;
using core::EventPtr;
using core::JudgeLine;
using core::NotePtr;

namespace {

constexpr const char* kNoteGone = "按键已不在判定线上，已跳过";
constexpr const char* kTimeOutOfRange = "移动后的时间超出可表示的范围，未移动";

// The note's line, if the note still stands on it.
std::shared_ptr<JudgeLine> line_of(const NoteEventManager& road, const core::Note& n) {
  // The back pointer alone is not enough: a note taken off its line can still carry it, so the
  // line itself is asked too.
  if (!n.from_line_node || !road::note_on_line(*n.from_line_node, &n)) return nullptr;
  return road::line_handle(road.state.scene, *n.from_line_node);
}

// Sets a note's times and position and files it again on its line.
void place_note(JudgeLine& line, const NotePtr& n, double x, const BeatTime& s, const BeatTime& e) {
  // The new times must be in the note before reload_note files it by them. Filing can move the
  // note among others with the same start, so callers that care about that order call restore_rank
  // afterwards.
  n->position_x = x;
  n->set_end_time(e);
  n->set_start_time(s);
  line.reload_note(n);
  n->load_note();
}

}  // namespace

// [SECTION] Two-tap hold.

bool tap_add_note(NoteEventManager& road, const NotePtr& note) {
  EditorState& st = road.state;
  JudgeLine* line = st.get_current_line();
  if (!line) {
    DebugLayer.add_text("谱面没有判定线，无法添加按键", "error");
    return false;
  }
  if (!note || note->type < 1 || note->type > 4) {
    DebugLayer.add_text("按键类型只能是1到4", "error");
    return false;
  }
  // A count of 0 means nothing was added, so the note must not be left waiting in adding_hold for
  // a second tap.
  if (road.add_note(note, *line) == 0) return false;
  if (note->is_hold()) st.adding_hold = note;
  return true;
}

bool finish_hold(NoteEventManager& road, const BeatTime& end) {
  EditorState& st = road.state;
  // Takes the hold out of the state before any check, so a refused second tap also ends the
  // waiting.
  NotePtr hold = st.adding_hold;
  st.end_adding_hold();
  if (!hold) {
    DebugLayer.add_text("没有等待结束的Hold", "error");
    return false;
  }
  auto line = line_of(road, *hold);
  if (!line) {
    DebugLayer.add_text("等待结束的Hold已不在谱面中", "error");
    return false;
  }
  // Times and rank are read before the first change; the undo step has nothing else to restore
  // them from.
  BeatTime s0 = hold->start_time, e0 = hold->end_time;
  int rank0 = road::tie_rank(*line, hold.get());
  hold->set_end_time(end);
  line->reload_note(hold);
  line->make_note_ok(hold);
  hold->load_note();
  // Read after make_note_ok, which may have altered the times: a hold begun at beat 4 and ended at
  // beat 2 is swapped, so 2 and 4 are recorded, not the raw taps.
  BeatTime s1 = hold->start_time, e1 = hold->end_time;
  int rank1 = road::tie_rank(*line, hold.get());
  // The closures hold the note strongly but the line weakly, so the history does not keep a
  // deleted line alive; they lock it again on each run.
  std::weak_ptr<JudgeLine> wl = line;
  UndoRedoManager& h = road.history;
  UndoRedoManager* hp = &h;
  h.create_action(action_name::hold_time);
  // Writes the recorded times outright instead of applying a shift, so running it on a hold that
  // is already there ends at the same times.
  h.add_do_method([wl, hold, s1, e1, rank1, hp] {
    auto l = wl.lock();
    if (!l || !road::note_on_line(*l, hold.get())) return hp->refuse(kNoteGone);
    place_note(*l, hold, hold->position_x, s1, e1);
    l->make_note_ok(hold);
    road::restore_rank(*l, hold.get(), rank1);
  });
  // No repair here: the old times go back exactly as they were before the second tap.
  h.add_undo_method([wl, hold, s0, e0, rank0, hp] {
    auto l = wl.lock();
    if (!l || !road::note_on_line(*l, hold.get())) return hp->refuse(kNoteGone);
    place_note(*l, hold, hold->position_x, s0, e0);
    road::restore_rank(*l, hold.get(), rank0);
  });
  h.commit_action();
  return true;
}

// [SECTION] Two-tap event.

bool tap_add_event(NoteEventManager& road, const EventPtr& event) {
  EditorState& st = road.state;
  if (!event) return false;
  core::EventLayer* layer = st.get_current_event_layer();
  if (road.add_event(event, *layer) == 0) return false;
  JudgeLine* line = layer->line;
  // Joins the new event to its neighbours: if the one before ends at 5 and the one after starts at
  // 8, it runs from 5 to 8. A side without a neighbour keeps the value the event came with, and
  // channels without float values are left alone.
  if (!core::EventLayer::no_float_event(event->type)) {
    if (EventPtr last = layer->get_last(event.get())) event->start_value = last->end_value.get();
    if (EventPtr next = layer->get_next(event.get())) event->end_value = next->start_value.get();
  }
  if (event->type == core::Channel::undivided_speed) {
    road::rebuild_speed_points(*layer);
    st.reload_speed(*line);
  }
  st.adding_event = event;
  return true;
}

bool finish_event(NoteEventManager& road, const BeatTime& end) {
  EditorState& st = road.state;
  EventPtr e = st.adding_event;
  st.end_adding_event();
  if (!e) {
    DebugLayer.add_text("没有等待结束的事件", "error");
    return false;
  }
  core::EventLayer* layer = st.get_current_event_layer();
  if (!layer->line || !road::event_in_layer(*layer, e.get())) {
    DebugLayer.add_text("等待结束的事件已不在当前事件层", "error");
    return false;
  }
  // Saved before the new end is set, so if the repair deletes the event, undoing that removal
  // brings it back with the end it had after the first tap.
  NoteEventManager::RemovedEvent before{e, e->start_time, e->end_time,
                                        road::tie_rank(*layer, e.get())};
  e->set_end_time(end);
  layer->make_event_ok(e);
  if (e->type == core::Channel::undivided_speed) {
    road::rebuild_speed_points(*layer);
    st.reload_speed(*layer->line);
  }
  // The repair may have deleted the event. It then has to leave the editor's state as well, and
  // only in this case is anything recorded here; the caller gets false.
  if (!road::event_in_layer(*layer, e.get())) {
    st.events_left({e});
    road.record_removed_events({before}, *layer);
    return false;
  }
  st.clear_event_selection();
  st.select_events({e});
  return true;
}

// [SECTION] Selection.

namespace {
// Serves both directions. Only notes whose state really changes are kept, each once, so undoing a
// selection does not deselect notes that were selected before it.
bool record_selection(NoteEventManager& road, const std::vector<NotePtr>& notes, bool select) {
  EditorState& st = road.state;
  std::vector<NotePtr> changing;
  for (const auto& n : notes)
    if (n && st.is_selected(n.get()) != select &&
        std::none_of(changing.begin(), changing.end(), [&](const NotePtr& c) { return c == n; }))
      changing.push_back(n);
  if (changing.empty()) return false;
  // Has to be read before the selection changes: after a deselection the notes no longer have
  // places, and undo uses these to put them back where they stood.
  std::vector<int> places = st.note_places(changing);
  if (select)
    st.select_notes(changing);
  else
    st.deselect_notes(changing);
  // The closures keep a plain pointer to the state, so they first test this weak context and do
  // nothing once it has expired.
  auto ctx = road.context();
  EditorState* sp = &st;
  auto alive = [ctx] { return !ctx.expired(); };
  auto on = [sp, alive, changing, places, select] {
    if (!alive()) return;
    if (select)
      sp->select_notes(changing);
    else
      sp->reselect_notes(changing, places);
  };
  auto off = [sp, alive, changing] {
    if (alive()) sp->deselect_notes(changing);
  };
  UndoRedoManager& h = road.history;
  h.create_action(select ? action_name::select_note : action_name::deselect_note);
  // The two lambdas have different types, so both arms are turned into std::function for the
  // conditional to compile. For a deselection the pair is simply exchanged: do runs off, undo runs
  // on.
  h.add_do_method(select ? std::function<void()>(on) : std::function<void()>(off));
  h.add_undo_method(select ? std::function<void()>(off) : std::function<void()>(on));
  h.commit_action();
  return true;
}
}  // namespace

bool select_notes(NoteEventManager& road, const std::vector<NotePtr>& notes) {
  return record_selection(road, notes, true);
}

bool deselect_notes(NoteEventManager& road, const std::vector<NotePtr>& notes) {
  return record_selection(road, notes, false);
}

// [SECTION] Note moves.

void NoteMove::begin(const std::vector<NotePtr>& notes) {
  // Starts afresh, dropping the items of a drag that was never finished. A note listed twice gets
  // one item, since a second would be recorded and replayed as another move.
  items_.clear();
  for (const auto& n : notes) {
    if (!n || !n->from_line_node || !road::note_on_line(*n->from_line_node, n.get())) continue;
    if (std::any_of(items_.begin(), items_.end(), [&](const Item& i) { return i.note == n; }))
      continue;
    items_.push_back(Item{n,
                          {},
                          n->position_x,
                          n->start_time,
                          n->end_time,
                          road::tie_rank(*n->from_line_node, n.get())});
  }
}

// The value replaces the x taken by begin(), so it decides both whether the note counts as moved
// and where undo puts it. Notes that are not part of the drag are ignored.
void NoteMove::set_start_x(const core::Note* note, double x) {
  for (auto& i : items_)
    if (i.note.get() == note) i.x = x;
}

bool NoteMove::finish(NoteEventManager& road) {
  std::vector<Item> moved, stayed;
  // Splits the drag into notes that differ from their saved state and notes that ended where they
  // began. Notes no longer on their line fall out of both groups and are not recorded.
  for (auto& i : items_) {
    const core::Note& n = *i.note;
    auto line = line_of(road, n);
    if (!line) continue;
    i.line = line;
    bool same = n.position_x == i.x && n.start_time == i.start && n.end_time == i.end;
    (same ? stayed : moved).push_back(i);
  }
  // A note dragged back to where it was is filed again among its equals: put it back in its
  // old place there, so a drag that changed nothing changes nothing.
  for (auto& u : stayed) {
    // Closes the gaps left by moved notes that used to stand ahead. With A, B and C at one start
    // with ranks 0, 1 and 2, dragging A away gives B the rank 1 - 1 = 0 and C the rank 2 - 1 = 1.
    for (const auto& m : moved)
      if (m.line.lock() == u.line.lock() && m.start.beats() == u.start.beats() && m.rank < u.rank)
        --u.after_rank;
    u.after_rank += u.rank;
  }
  // Lower ranks go first, so the slots ahead of a note are already settled when its own is
  // restored.
  std::stable_sort(stayed.begin(), stayed.end(),
                   [](const Item& a, const Item& b) { return a.after_rank < b.after_rank; });
  for (const auto& u : stayed)
    if (auto l = u.line.lock()) road::restore_rank(*l, u.note.get(), u.after_rank);
  // Ends the drag even if nothing moved, so active() is false from here on.
  items_.clear();
  if (moved.empty()) return false;
  struct After {
    double x;
    BeatTime start, end;
  };
  std::vector<After> after;
  for (auto& m : moved) {
    after.push_back({m.note->position_x, m.note->start_time, m.note->end_time});
    // Where it stands among equal starts now, so a redo leaves the same order as the drag did.
    if (auto l = m.line.lock()) m.after_rank = road::tie_rank(*l, m.note.get());
  }
  UndoRedoManager& h = road.history;
  UndoRedoManager* hp = &h;
  h.create_action(action_name::move_note);
  // Redo works in two passes: all times and positions first, ranks second, since filing one note
  // can shift the rank of its equals. A note that is gone is refused by itself and the others
  // still move.
  h.add_do_method([moved, after, hp] {
    std::vector<const Item*> placed;
    for (std::size_t k = 0; k < moved.size(); ++k) {
      auto l = moved[k].line.lock();
      if (!l || !road::note_on_line(*l, moved[k].note.get())) {
        hp->refuse(kNoteGone);
        continue;
      }
      place_note(*l, moved[k].note, after[k].x, after[k].start, after[k].end);
      placed.push_back(&moved[k]);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Item* a, const Item* b) { return a->after_rank < b->after_rank; });
    for (const Item* m : placed)
      if (auto l = m->line.lock()) road::restore_rank(*l, m->note.get(), m->after_rank);
  });
  // Same two passes as the redo, with the places and ranks begin() saved, including an x changed
  // by set_start_x().
  h.add_undo_method([moved, hp] {
    std::vector<const Item*> back;
    for (const auto& m : moved) {
      auto l = m.line.lock();
      if (!l || !road::note_on_line(*l, m.note.get())) {
        hp->refuse(kNoteGone);
        continue;
      }
      place_note(*l, m.note, m.x, m.start, m.end);
      back.push_back(&m);
    }
    // Ranks were taken all at once before the drag: restore the smallest first.
    std::stable_sort(back.begin(), back.end(),
                     [](const Item* a, const Item* b) { return a->rank < b->rank; });
    for (const Item* m : back)
      if (auto l = m->line.lock()) road::restore_rank(*l, m->note.get(), m->rank);
  });
  h.commit_action();
  return true;
}

bool move_notes(NoteEventManager& road, const std::vector<NotePtr>& given, double dx,
                const BeatTime& shift) {
  // A note named twice moves once.
  std::vector<NotePtr> notes;
  for (const auto& n : given)
    if (n && std::find(notes.begin(), notes.end(), n) == notes.end()) notes.push_back(n);
  if (!std::isfinite(dx)) {
    DebugLayer.add_text("移动距离不是有限数", "error");
    return false;
  }
  // Every shifted time first: a move that cannot be made whole is not made at all.
  std::vector<std::pair<BeatTime, BeatTime>> times;
  for (const auto& n : notes) {
    if (!n) continue;
    auto s = core::Tools::fraction_add_sub(n->start_time, shift, true);
    auto e = core::Tools::fraction_add_sub(n->end_time, shift, true);
    if (!s || !e) {
      DebugLayer.add_text(kTimeOutOfRange, "error");
      return false;
    }
    times.emplace_back(*s, *e);
  }
  // A zero move stops before the notes are filed again, so it leaves no history entry.
  if (dx == 0 && shift.beats() == 0) return false;
  NoteMove move;
  move.begin(notes);
  if (!move.active()) return false;
  std::size_t i = 0;
  for (const auto& n : notes) {
    if (!n) continue;
    // The index advances before the checks that may skip a note; otherwise the following notes
    // would get the times of the one before them.
    const auto& [s, e] = times[i++];
    if (!n->from_line_node) continue;
    auto line = line_of(road, *n);
    if (!line) continue;
    place_note(*line, n, n->position_x + dx, s, e);
  }
  return move.finish(road);
}

// [SECTION] Event drags.

void EventDrag::begin(const NoteEventManager& road, const std::vector<EventPtr>& events,
                      core::EventLayer& layer) {
  // Keeps the line weakly and the layer by id instead of by pointer, so finish() can look both up
  // again and cope with a layer that vanished during the drag.
  items_.clear();
  line_.reset();
  layer_id_ = layer.id;
  if (layer.line) line_ = road::line_handle(road.state.scene, *layer.line);
  for (const auto& e : events)
    if (e && road::event_in_layer(layer, e.get()) &&
        std::none_of(items_.begin(), items_.end(), [&](const Item& i) { return i.event == e; }))
      items_.push_back(Item{e, e->start_time, e->end_time, road::tie_rank(layer, e.get())});
}

int EventDrag::finish(NoteEventManager& road) {
  core::EventLayer* layer = road::find_layer(line_, layer_id_);
  // A moved-from vector has no guaranteed content, hence the clear() after it. The items are
  // dropped even when the layer is gone.
  std::vector<Item> items = std::move(items_);
  items_.clear();
  if (!layer) return 0;
  std::vector<NoteEventManager::RemovedEvent> removed;
  bool speed = false;
  for (const auto& i : items) {
    if (!road::event_in_layer(*layer, i.event.get())) continue;
    speed = speed || i.event->type == core::Channel::undivided_speed;
    layer->make_event_ok(i.event);
    // The saved times are those from begin(), not the dragged ones, so undoing the removal returns
    // the event to where it was before the drag.
    if (!road::event_in_layer(*layer, i.event.get()))
      removed.push_back({i.event, i.start, i.end, i.rank});
  }
  if (speed) {
    road::rebuild_speed_points(*layer);
    road.state.reload_speed(*layer->line);
  }
  std::vector<EventPtr> gone;
  for (const auto& r : removed) gone.push_back(r.event);
  road.state.events_left(gone);
  road.record_removed_events(removed, *layer);
  return static_cast<int>(removed.size());
}

// The result counts events the repair deleted, not events moved, so 0 comes back both from a
// smooth shift and from a refused one.
int move_events(NoteEventManager& road, const std::vector<EventPtr>& given, core::EventLayer& layer,
                const BeatTime& shift) {
  std::vector<EventPtr> events;
  for (const auto& e : given)
    if (e && std::find(events.begin(), events.end(), e) == events.end()) events.push_back(e);
  for (const auto& e : events)
    if (e && (!core::Tools::fraction_add_sub(e->start_time, shift, true) ||
              !core::Tools::fraction_add_sub(e->end_time, shift, true))) {
      DebugLayer.add_text(kTimeOutOfRange, "error");
      return 0;
    }
  EventDrag drag;
  drag.begin(road, events, layer);
  bool speed = false;
  for (const auto& e : events) {
    if (!e || !road::event_in_layer(layer, e.get())) continue;
    // The sums can be dereferenced because the loop above found them all in range. Dropping
    // duplicates matters here: a second shift of the same event would start from times that were
    // not checked.
    e->set_start_time(*core::Tools::fraction_add_sub(e->start_time, shift, true));
    e->set_end_time(*core::Tools::fraction_add_sub(e->end_time, shift, true));
    layer.reload_event(e);
    speed = speed || e->type == core::Channel::undivided_speed;
  }
  // Rebuilds the speed points for the shifted times before the repair; finish() rebuilds them
  // after it, as the repair may change the events again.
  if (speed) road::rebuild_speed_points(layer);
  return drag.finish(road);
}

}  // namespace editor
