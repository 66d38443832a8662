/*
 * Changes the chart's notes and events at once, then records closures that can repeat or reverse
 * the change. The add and remove operations first filter their input down to objects they can act
 * on, and only those reach the chart and the history. Recorded steps run through put_notes,
 * take_notes, put_events and take_events, which find the line or layer again from weak handles and
 * check each object before touching it. Removal measures each object's rank among its ties before
 * anything leaves the lists, so that undo can bring back the old order as well as the objects.
 */
#include "editor/model/note_event_manager.h"

#include <algorithm>
#include <unordered_set>

#include "core/messages.h"
#include "core/play_scene.h"

namespace editor {

using core::EventPtr;
using core::JudgeLine;
using core::JudgeLinePtr;
using core::NotePtr;

// Holds plain pointers, so the state and the history must outlive the manager. The manager owns
// the one shared handle, and the recorded closures keep weak ones that expire with it.
struct NoteEventManager::Context {
  EditorState* state;
  UndoRedoManager* history;
};

NoteEventManager::NoteEventManager(EditorState& s, UndoRedoManager& h)
    : state(s), history(h), context_(std::make_shared<Context>(Context{&s, &h})) {}

// Steps still in the history hold only a weak handle: after the screen is gone they refuse.
NoteEventManager::~NoteEventManager() = default;

// [SECTION] Helpers on the scene.

namespace road {

// Tries the line's id as an index first and falls back to a search by address, so an id that no
// longer matches the line's position still gives the right handle.
JudgeLinePtr line_handle(const core::PlayScene& scene, const JudgeLine& line) {
  const auto& lines = scene.lines_list;
  if (line.id >= 0 && line.id < static_cast<int>(lines.size()) &&
      lines[static_cast<std::size_t>(line.id)].get() == &line)
    return lines[static_cast<std::size_t>(line.id)];
  for (const auto& l : lines)
    if (l.get() == &line) return l;
  return nullptr;
}

namespace {
// Indices [lo, hi) of the notes that start at s.
std::pair<std::size_t, std::size_t> tie_range(const std::vector<NotePtr>& list, double s) {
  // The list must already be sorted by start seconds. With starts 1, 2, 2, 3 and s = 2 the result
  // is [1, 3); with s = 2.5 it is the empty range [3, 3). Ties are exact matches of the double,
  // with no tolerance.
  auto lo = std::lower_bound(list.begin(), list.end(), s,
                             [](const NotePtr& n, double v) { return n->start_time_second < v; });
  auto hi = std::upper_bound(lo, list.end(), s,
                             [](double v, const NotePtr& n) { return v < n->start_time_second; });
  return {static_cast<std::size_t>(lo - list.begin()), static_cast<std::size_t>(hi - list.begin())};
}

// Channel lists are sorted by start seconds too.
std::pair<std::size_t, std::size_t> event_tie_range(const std::vector<EventPtr>& list, double s) {
  auto lo = std::lower_bound(list.begin(), list.end(), s,
                             [](const EventPtr& e, double v) { return e->start_time_second < v; });
  auto hi = std::upper_bound(lo, list.end(), s,
                             [](double v, const EventPtr& e) { return v < e->start_time_second; });
  return {static_cast<std::size_t>(lo - list.begin()), static_cast<std::size_t>(hi - list.begin())};
}

// Returns a position in the whole list, not a rank within the ties, or -1. Events are compared by
// address, so an equal copy does not count.
int index_in_ties(const std::vector<EventPtr>& list, const core::Event* e) {
  auto [lo, hi] = event_tie_range(list, e->start_time_second);
  for (std::size_t i = lo; i < hi; ++i)
    if (list[i].get() == e) return static_cast<int>(i);
  // Not where its seconds say (a list filed under another tempo): look everywhere.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == e) return static_cast<int>(i);
  return -1;
}
}  // namespace

bool note_on_line(const JudgeLine& line, const core::Note* note) {
  // The note's own pointer to its line is a quick rejection, not a proof: the line's list must
  // hold the note too.
  if (!note || note->from_line_node != &line) return false;
  auto [lo, hi] = tie_range(line.notes, note->start_time_second);
  for (std::size_t i = lo; i < hi; ++i)
    if (line.notes[i].get() == note) return true;
  // Reached when the note's start seconds do not lead to its slot; the slower full search keeps it
  // from being reported as absent.
  return std::any_of(line.notes.begin(), line.notes.end(),
                     [&](const NotePtr& n) { return n.get() == note; });
}

bool event_in_layer(const core::EventLayer& layer, const core::Event* event) {
  if (!event) return false;
  // An event can stand only in the channel of its own type, so a layer without that channel
  // answers false.
  core::EventManager* c = layer.channel(event->type);
  return c && index_in_ties(c->list, event) >= 0;
}

// Counts from the first note with the same start: if the ties fill indices 4 to 6 and the note is
// at 5, its rank is 1. A note not found among the ties also gives 0, so callers check with
// note_on_line first.
int tie_rank(const JudgeLine& line, const core::Note* note) {
  auto [lo, hi] = tie_range(line.notes, note->start_time_second);
  for (std::size_t i = lo; i < hi; ++i)
    if (line.notes[i].get() == note) return static_cast<int>(i - lo);
  return 0;
}

// The rank counts only events of the same channel; events of other types at the same time have
// ranks of their own.
int tie_rank(const core::EventLayer& layer, const core::Event* event) {
  core::EventManager* c = layer.channel(event->type);
  if (!c) return 0;
  auto [lo, hi] = event_tie_range(c->list, event->start_time_second);
  for (std::size_t i = lo; i < hi; ++i)
    if (c->list[i].get() == event) return static_cast<int>(i - lo);
  return 0;
}

// Moves one note inside its tie group by rotation, so the others keep their relative order and the
// list stays sorted. With ties A, B, C, putting C at rank 0 rotates the three slots into C, A, B.
void restore_rank(JudgeLine& line, const core::Note* note, int rank) {
  auto [lo, hi] = tie_range(line.notes, note->start_time_second);
  std::size_t at = lo;
  while (at < hi && line.notes[at].get() != note) ++at;
  if (at == hi) return;
  // The note was found, so hi - lo is at least 1 and the subtraction cannot wrap. A rank past the
  // group lands on its last slot: rank 5 in a group of three becomes lo + 2.
  std::size_t want = lo + std::min<std::size_t>(static_cast<std::size_t>(rank), hi - lo - 1);
  auto b = line.notes.begin();
  if (want < at)
    std::rotate(b + want, b + at, b + at + 1);
  else if (want > at)
    std::rotate(b + at, b + at + 1, b + want + 1);
}

void restore_rank(core::EventLayer& layer, const core::Event* event, int rank) {
  core::EventManager* c = layer.channel(event->type);
  if (!c) return;
  auto [lo, hi] = event_tie_range(c->list, event->start_time_second);
  std::size_t at = lo;
  while (at < hi && c->list[at].get() != event) ++at;
  if (at == hi) return;
  std::size_t want = lo + std::min<std::size_t>(static_cast<std::size_t>(rank), hi - lo - 1);
  auto b = c->list.begin();
  if (want < at)
    std::rotate(b + want, b + at, b + at + 1);
  else if (want > at)
    std::rotate(b + at, b + at + 1, b + want + 1);
  // The channel reloads only when the order really changed; an event already at its rank costs
  // nothing more.
  if (want != at) c->reload_current();
}

bool event_placed(const core::PlayScene& scene, const core::Event& e) {
  const auto& lines = scene.lines_list;
  // Numbers that name no line of the scene mean the event is not placed.
  if (e.from_line < 0 || e.from_line >= static_cast<int>(lines.size())) return false;
  const JudgeLine& l = *lines[static_cast<std::size_t>(e.from_line)];
  const core::EventLayer* layer = nullptr;
  // Number 4 is tested before the ordinary range, so it means the extended layer however many
  // ordinary layers the line has.
  if (e.from_layer == 4)
    layer = l.extended.get();
  else if (e.from_layer >= 0 && e.from_layer < static_cast<int>(l.event_layers.size()))
    layer = l.event_layers[static_cast<std::size_t>(e.from_layer)].get();
  // The event's stored line and layer numbers only say where to look; the layer's own list
  // decides.
  return layer && event_in_layer(*layer, &e);
}

// The returned pointer does not keep the line alive, so something else, such as the scene, must
// own the line while the layer is in use.
core::EventLayer* find_layer(const std::weak_ptr<JudgeLine>& line, int id) {
  auto l = line.lock();
  if (!l) return nullptr;
  if (id == 4) return l->extended.get();
  if (id < 0 || id >= static_cast<int>(l->event_layers.size())) return nullptr;
  return l->event_layers[static_cast<std::size_t>(id)].get();
}

void refresh_line_look(JudgeLine& line) {
  // A line without an extended layer keeps the look it has.
  if (!line.extended) return;
  // The colour and text channels are used without a null check, so an extended layer must have
  // both.
  bool color = !line.extended->channel(core::Channel::color)->list.empty();
  bool text = !line.extended->channel(core::Channel::text)->list.empty();
  // One of the four conditions is enough. A plain "line.png" line with a single text event takes
  // the default Color, a hit line and visible text; once that event is removed, it goes back to
  // the gold tint with both flags off.
  bool white = line.line_texture != "line.png" || line.has_attach_ui || color || text;
  line.default_color = white ? core::Color{} : core::Color::from_hex(Game.gold_color);
  line.hit_line = line.has_attach_ui || text;
  line.text_visible = text;
}

void rebuild_speed_points(core::EventLayer& layer) { layer.rebuild_speed_points(); }

}  // namespace road

namespace {

// A whole-list pass costs as much as filing a few dozen notes one by one.
constexpr std::size_t kBatchFrom = 32;

// 31 notes are filed one by one, 32 go through the batch call. Undo and redo come through here as
// well, so large steps gain the same way.
void file_notes(JudgeLine& line, const std::vector<NotePtr>& notes) {
  if (notes.size() >= kBatchFrom) {
    line.add_notes(notes);
    return;
  }
  for (const auto& n : notes) line.add_note(n);
}

void unfile_notes(JudgeLine& line, const std::vector<NotePtr>& notes) {
  if (notes.size() >= kBatchFrom) {
    line.remove_notes(notes);
    return;
  }
  for (const auto& n : notes) line.remove_note(n);
}

// Looks for the speed events themselves; the points made from them have the separate type
// Channel::speed, which add_event refuses.
bool has_speed(const std::vector<EventPtr>& events) {
  return std::any_of(events.begin(), events.end(),
                     [](const EventPtr& e) { return e->type == core::Channel::undivided_speed; });
}

// After the events changed: speed floors, and the tint that colour and text events decide.
void after_events(EditorState& st, core::EventLayer& layer, const std::vector<EventPtr>& events,
                  bool added) {
  if (has_speed(events)) {
    // The points follow the order of the speed events, so any restoring of ranks has to be
    // finished before this runs.
    if (added) road::rebuild_speed_points(layer);
    st.reload_speed(*layer.line);
  }
  if (layer.extended()) road::refresh_line_look(*layer.line);
}

// A layer found again from its line when a step runs.
struct LayerRef {
  // Keeps a number instead of a layer pointer, so a step uses whichever layer stands at that
  // number when it runs, and the history does not keep the line alive.
  std::weak_ptr<JudgeLine> line;
  int id = 0;
  core::EventLayer* get() const { return road::find_layer(line, id); }
};

using Ctx = std::weak_ptr<NoteEventManager::Context>;

// Also shown when the line is still in the chart but the layer cannot be found.
constexpr const char* kLineGone = "这一步的判定线已被删除，已跳过";

// The history outlives an editor screen; a step of a closed screen says so and does nothing.
std::shared_ptr<NoteEventManager::Context> open_context(const Ctx& ctx) {
  auto c = ctx.lock();
  if (!c) DebugLayer.add_text("编辑器已关闭，这一步已跳过", "error");
  return c;
}

// The line of a step, while it is still a line of the chart (a deleted line may live on
// elsewhere, detached).
JudgeLinePtr chart_line(const NoteEventManager::Context& c, const std::weak_ptr<JudgeLine>& wl) {
  auto line = wl.lock();
  // Locking alone is not enough: line_handle gives null for a line outside the scene, which then
  // differs from the locked handle.
  if (!line || road::line_handle(c.state->scene, *line) != line) return nullptr;
  return line;
}

// Ranks were all taken before the removal; put the lowest back first, so every later one finds
// the places before it as they were.
template <typename F>
void restore_ranks(std::vector<std::size_t> items, const std::vector<int>& ranks, F&& restore) {
  // Sorts indices, not objects, so each still points at its own rank. Take ties A, B, C with A and
  // B removed and filed back as C, A, B: restoring A to 0 gives A, C, B, then B to 1 gives A, B,
  // C. In the reverse order the result would be A, C, B. Objects from different tie groups do not
  // affect each other.
  std::stable_sort(items.begin(), items.end(),
                   [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
  for (std::size_t i : items) restore(i, ranks[i]);
}

// The replayed operations. Each checks what it finds, so a step never acts on a gone line.
void put_notes(const Ctx& ctx, const std::weak_ptr<JudgeLine>& wl, const std::vector<NotePtr>& ns,
               const std::vector<int>* ranks) {
  // Serves the redo of an addition, with null ranks, and the undo of a removal, with the ranks
  // measured then.
  auto c = open_context(ctx);
  if (!c) return;
  auto line = chart_line(*c, wl);
  if (!line) return c->history->refuse(kLineGone);
  // Keeps the original index of each note that is filed. If ns[0] is skipped, batch[0] is ns[1],
  // and its rank must still be read from ranks[1].
  std::vector<std::size_t> back;
  std::vector<NotePtr> batch;
  for (std::size_t i = 0; i < ns.size(); ++i) {
    const NotePtr& n = ns[i];
    // A note that already stands on a line, this one or another, is left where it is, so running
    // the step twice cannot file it twice.
    if (n->from_line_node && road::note_on_line(*n->from_line_node, n.get())) continue;
    batch.push_back(n);
    back.push_back(i);
  }
  // The whole batch is filed before a rank is restored, because the ranks were measured in the
  // complete tie groups.
  file_notes(*line, batch);
  if (ranks)
    restore_ranks(back, *ranks,
                  [&](std::size_t i, int r) { road::restore_rank(*line, ns[i].get(), r); });
}

// Serves the undo of an addition and the redo of a removal.
void take_notes(const Ctx& ctx, const std::weak_ptr<JudgeLine>& wl,
                const std::vector<NotePtr>& ns) {
  auto c = open_context(ctx);
  if (!c) return;
  auto line = chart_line(*c, wl);
  if (!line) return c->history->refuse(kLineGone);
  std::vector<NotePtr> gone;
  // Notes that have left this line since the step was recorded are passed over, and notes_left
  // hears only of those really taken.
  for (const auto& n : ns)
    if (road::note_on_line(*line, n.get())) gone.push_back(n);
  unfile_notes(*line, gone);
  c->state->notes_left(gone);
}

void put_events(const Ctx& ctx, const LayerRef& ref, const std::vector<EventPtr>& es,
                const std::vector<int>* ranks) {
  auto c = open_context(ctx);
  if (!c) return;
  // chart_line comes first because find_layer would also succeed on a detached line that something
  // else keeps alive.
  core::EventLayer* layer = chart_line(*c, ref.line) ? ref.get() : nullptr;
  if (!layer) return c->history->refuse(kLineGone);
  std::vector<std::size_t> back;
  for (std::size_t i = 0; i < es.size(); ++i) {
    // Unlike put_notes, this checks only the target layer before filing.
    if (road::event_in_layer(*layer, es[i].get())) continue;
    layer->add_event(es[i], es[i]->type);
    back.push_back(i);
  }
  if (ranks)
    restore_ranks(back, *ranks,
                  [&](std::size_t i, int r) { road::restore_rank(*layer, es[i].get(), r); });
  // Runs after the ranks are restored, so that rebuilt speed points follow the final order of the
  // events.
  after_events(*c->state, *layer, es, true);
}

void take_events(const Ctx& ctx, const LayerRef& ref, const std::vector<EventPtr>& es) {
  auto c = open_context(ctx);
  if (!c) return;
  core::EventLayer* layer = chart_line(*c, ref.line) ? ref.get() : nullptr;
  if (!layer) return c->history->refuse(kLineGone);
  std::vector<EventPtr> gone;
  // Each event is checked just before its removal, and only those really removed are reported to
  // events_left.
  for (const auto& e : es)
    if (road::event_in_layer(*layer, e.get())) {
      layer->remove_event(e);
      gone.push_back(e);
    }
  c->state->events_left(gone);
  after_events(*c->state, *layer, es, false);
}

// Keeps a list's first copy of each object.
template <typename P>
std::vector<P> unique_of(const std::vector<P>& in) {
  // Nulls are dropped and the order of first appearance is kept: a, null, b, a becomes a, b.
  // Without this a repeated object would be filed or ranked twice and counted twice.
  std::unordered_set<const void*> seen;
  std::vector<P> out;
  out.reserve(in.size());
  for (const auto& p : in)
    if (p && seen.insert(p.get()).second) out.push_back(p);
  return out;
}

// A layer whose number leads to a different layer of its line must be turned away, because
// recorded steps find the layer by that number and would change the other one.
bool layer_of_its_line(const core::EventLayer& layer) {
  return layer.line && layer.line->layer(layer.id) == &layer;
}

}  // namespace

// [SECTION] The four operations.

int NoteEventManager::add_note(const std::vector<NotePtr>& in, JudgeLine& line, bool add_history) {
  if (in.empty()) return 0;
  // The caller passes a plain reference, but the recorded steps need a weak handle, which can only
  // come from the scene's shared one.
  JudgeLinePtr handle = road::line_handle(state.scene, line);
  if (!handle) {
    DebugLayer.add_text("判定线不在谱面中，无法添加按键", "error");
    return 0;
  }
  std::vector<NotePtr> notes;
  bool refused = false;
  for (const auto& n : unique_of(in)) {
    // A note is refused only if its line really lists it; a leftover pointer to a line that no
    // longer holds the note does not block the addition.
    if (n->from_line_node && road::note_on_line(*n->from_line_node, n.get()))
      refused = true;
    else
      notes.push_back(n);
  }
  if (refused) DebugLayer.add_text("按键已在判定线上，不能重复添加", "error");
  if (notes.empty()) return 0;
  file_notes(line, notes);
  if (add_history) {
    // A weak handle keeps the history from holding a deleted line alive. The closures copy the
    // note pointers themselves, so the notes last as long as the step does.
    std::weak_ptr<JudgeLine> wl = handle;
    Ctx ctx = context_;
    history.create_action("添加按键");
    history.add_do_method([ctx, wl, notes] { put_notes(ctx, wl, notes, nullptr); });
    for (const auto& n : notes) history.add_do_reference(n);
    history.add_undo_method([ctx, wl, notes] { take_notes(ctx, wl, notes); });
    history.commit_action();
  }
  // Counts only what was filed: for a, a, null, b with b already on a line the result is 1.
  return static_cast<int>(notes.size());
}

int NoteEventManager::remove_note(const std::vector<NotePtr>& in, JudgeLine& line,
                                  bool add_history) {
  if (in.empty()) return 0;
  JudgeLinePtr handle = road::line_handle(state.scene, line);
  std::vector<NotePtr> notes;
  bool refused = false;
  for (const auto& n : unique_of(in)) {
    // With no handle for the line, every note counts as refused and the call ends with one message
    // and 0.
    if (handle && road::note_on_line(line, n.get()))
      notes.push_back(n);
    else
      refused = true;
  }
  if (refused) DebugLayer.add_text("按键不在这条判定线上，无法移除", "error");
  if (notes.empty()) return 0;
  std::vector<NotePtr> selected;
  for (const auto& n : notes)
    if (state.is_selected(n.get())) selected.push_back(n);
  std::weak_ptr<JudgeLine> wl = handle;
  Ctx ctx = context_;
  // The action is opened before the selection is touched, so that deselecting and removing undo as
  // one step. From here the code must reach commit_action without an early return.
  if (add_history) history.create_action("移除按键");
  if (!selected.empty()) {
    // The places are read while the notes are still selected, so that undo can put them back into
    // the selection where they were.
    std::vector<int> places = state.note_places(selected);
    state.deselect_notes(selected);
    if (add_history) {
      // Stays silent when the editor is closed, since take_notes in the same action already
      // reports it.
      history.add_do_method([ctx, selected] {
        if (auto c = ctx.lock()) c->state->deselect_notes(selected);
      });
      history.add_undo_method([ctx, selected, places] {
        if (auto c = ctx.lock()) c->state->reselect_notes(selected, places);
      });
    }
  }
  // All ranks are taken before the first removal. With ties A, B, C and A and B leaving, they are
  // 0 and 1; measured after A had gone, B would read 0.
  std::vector<int> ranks;
  ranks.reserve(notes.size());
  for (const auto& n : notes) ranks.push_back(road::tie_rank(line, n.get()));
  unfile_notes(line, notes);
  state.notes_left(notes);
  if (add_history) {
    history.add_do_method([ctx, wl, notes] { take_notes(ctx, wl, notes); });
    for (const auto& n : notes) history.add_undo_reference(n);
    // The pointer refers to the closure's own copy of the ranks, which lives as long as the step.
    history.add_undo_method([ctx, wl, notes, ranks] { put_notes(ctx, wl, notes, &ranks); });
    history.commit_action();
  }
  return static_cast<int>(notes.size());
}

int NoteEventManager::add_event(const std::vector<EventPtr>& in, core::EventLayer& layer,
                                bool add_history) {
  if (in.empty()) return 0;
  // A layer may have no line at all, so the pointer is tested before it is followed.
  JudgeLinePtr handle = layer.line ? road::line_handle(state.scene, *layer.line) : nullptr;
  if (!handle || !layer_of_its_line(layer)) {
    DebugLayer.add_text("事件层不属于谱面中的判定线，无法添加事件", "error");
    return 0;
  }
  std::vector<EventPtr> events;
  bool placed = false, point = false;
  std::vector<std::string> missing;
  for (const auto& e : unique_of(in)) {
    // Sorted by reason, so that each kind of refusal is reported once however many events share
    // it, while the remaining events still go in.
    if (e->type == core::Channel::speed) {
      point = true;
    } else if (!layer.channel(e->type)) {
      std::string name(core::channel_name(e->type));
      // Each missing channel is named once, even if several events wanted it.
      if (std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
    } else if (road::event_placed(state.scene, *e)) {
      placed = true;
    } else {
      events.push_back(e);
    }
  }
  if (point) DebugLayer.add_text("速度点由速度事件生成，不能直接添加", "error");
  for (const auto& name : missing)
    DebugLayer.add_text("这个事件层没有" + name + "通道，事件未添加", "error");
  if (placed) DebugLayer.add_text("事件已在事件层中，不能重复添加", "error");
  if (events.empty()) return 0;
  for (const auto& e : events) layer.add_event(e, e->type);
  // Called once after the whole list is in, so speed and look are worked out from the final state.
  after_events(state, layer, events, true);
  if (add_history) {
    LayerRef ref{handle, layer.id};
    Ctx ctx = context_;
    history.create_action("添加事件");
    history.add_do_method([ctx, ref, events] { put_events(ctx, ref, events, nullptr); });
    for (const auto& e : events) history.add_do_reference(e);
    history.add_undo_method([ctx, ref, events] { take_events(ctx, ref, events); });
    // Undoing also drops the events from the selection and ends an addition still under way, so
    // the editor does not go on working with events that have left the chart.
    history.add_undo_method([ctx, events] {
      if (auto c = ctx.lock()) {
        c->state->deselect_events(events);
        c->state->end_adding_event();
      }
    });
    history.commit_action();
  }
  return static_cast<int>(events.size());
}

int NoteEventManager::remove_event(const std::vector<EventPtr>& in, core::EventLayer& layer,
                                   bool add_history) {
  if (in.empty()) return 0;
  JudgeLinePtr handle = layer.line ? road::line_handle(state.scene, *layer.line) : nullptr;
  std::vector<EventPtr> events;
  bool refused = false;
  for (const auto& e : unique_of(in)) {
    // The handle is tested first, which keeps layer_of_its_line and the search from running for a
    // layer outside the scene.
    if (handle && layer_of_its_line(layer) && road::event_in_layer(layer, e.get()))
      events.push_back(e);
    else
      refused = true;
  }
  if (refused) DebugLayer.add_text("事件不在这个事件层中，无法移除", "error");
  if (events.empty()) return 0;
  std::vector<int> ranks;
  ranks.reserve(events.size());
  // Measured for the whole list before the loop below removes anything, for the same reason as in
  // remove_note.
  for (const auto& e : events) ranks.push_back(road::tie_rank(layer, e.get()));
  for (const auto& e : events) layer.remove_event(e);
  state.events_left(events);
  after_events(state, layer, events, false);
  if (add_history) {
    LayerRef ref{handle, layer.id};
    Ctx ctx = context_;
    history.create_action("移除事件");
    history.add_do_method([ctx, ref, events] { take_events(ctx, ref, events); });
    for (const auto& e : events) history.add_undo_reference(e);
    history.add_undo_method([ctx, ref, events, ranks] { put_events(ctx, ref, events, &ranks); });
    history.commit_action();
  }
  return static_cast<int>(events.size());
}

void NoteEventManager::record_removed_events(const std::vector<RemovedEvent>& removed,
                                             core::EventLayer& layer) {
  // Nothing is recorded for a layer without a line in the scene, since a step could not find it
  // again.
  if (removed.empty() || !layer.line) return;
  JudgeLinePtr handle = road::line_handle(state.scene, *layer.line);
  if (!handle) return;
  LayerRef ref{handle, layer.id};
  Ctx ctx = context_;
  std::vector<EventPtr> events;
  std::vector<int> ranks;
  // Split into two lists with matching indices, the form put_events expects.
  for (const auto& r : removed) {
    events.push_back(r.event);
    ranks.push_back(r.rank);
  }
  history.create_action("移除事件");
  history.add_do_method([ctx, ref, events] { take_events(ctx, ref, events); });
  for (const auto& e : events) history.add_undo_reference(e);
  // The times are set only while the event is out of the layer; changing the start of a filed
  // event could break the sorted order that the searches rely on.
  history.add_undo_method([ref, removed] {
    core::EventLayer* l = ref.get();
    for (const auto& r : removed)
      if (!l || !road::event_in_layer(*l, r.event.get())) {
        r.event->set_start_time(r.start);
        r.event->set_end_time(r.end);
      }
  });
  // The old times must be back before this files the events, because restore_rank finds the tie
  // group by start time.
  history.add_undo_method([ctx, ref, events, ranks] { put_events(ctx, ref, events, &ranks); });
  history.commit_action();
}

}  // namespace editor
