/*
 * Holds what the editor is working on: the current line and layer, the grid and mode settings, the
 * selected notes and events, and any half-finished addition. The line and layer are kept as
 * numbers, so a listener on the scene corrects them whenever lines are inserted or removed.
 * Changes of selection go out to listeners through fire(). Moving to another line or layer first
 * ends pending additions and then clears the selections that no longer apply, and objects that
 * leave the chart are dropped from both.
 */
#include "editor/model/editor_state.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/messages.h"
#include "core/play_scene.h"
#include "editor/model/note_event_manager.h"

namespace editor {

using core::EventPtr;
using core::NotePtr;

EditorState::EditorState(core::PlayScene& s) : scene(s) {
  // The callback holds `this`, so the destructor must remove it, and the scene has to outlive this
  // object.
  line_listener_ =
      scene.add_line_listener([this](const core::LineChange& c) { on_line_change(c); });
}

EditorState::~EditorState() { scene.remove_line_listener(line_listener_); }

core::JudgeLine* EditorState::get_current_line() const { return current_line_ptr().get(); }

core::JudgeLinePtr EditorState::current_line_ptr() const {
  const auto& lines = scene.lines_list;
  if (lines.empty()) return nullptr;
  int i = std::clamp(editing_line, 0, static_cast<int>(lines.size()) - 1);
  return lines[static_cast<std::size_t>(i)];
}

core::EventLayer* EditorState::get_current_event_layer() {
  core::JudgeLine* line = get_current_line();
  if (line) {
    if (editing_event_layer == extended_layer && line->extended) return line->extended.get();
    if (editing_event_layer >= 0 && editing_event_layer < extended_layer &&
        editing_event_layer < static_cast<int>(line->event_layers.size()))
      return line->event_layers[static_cast<std::size_t>(editing_event_layer)].get();
  }
  DebugLayer.add_text("事件层不存在", "error");
  // Belongs to no line: the edit road refuses to add into it.
  detached_ = std::make_unique<core::EventLayer>(editing_event_layer, -1);
  return detached_.get();
}

// A refused number changes nothing and leaves pending additions and selections alone.
bool EditorState::change_edit_line(int value) {
  int n = static_cast<int>(scene.lines_list.size());
  if (value < 0 || value >= n) {
    DebugLayer.add_text("判定线" + std::to_string(value) + "不存在", "error");
    return false;
  }
  editing_line = value;
  end_pending_adds();
  clear_note_selection();
  clear_event_selection();
  core::JudgeLine& line = *scene.lines_list[static_cast<std::size_t>(value)];
  // The layer number carries over to the new line where it can: layer 3 on a line with 2 layers
  // becomes 1. The extended layer's number is kept as it is.
  int layers = static_cast<int>(line.event_layers.size());
  if (editing_event_layer != extended_layer && editing_event_layer >= layers)
    editing_event_layer = std::max(0, layers - 1);
  return true;
}

bool EditorState::change_edit_event_layer(int value) {
  core::JudgeLine* line = get_current_line();
  int layers = line ? static_cast<int>(line->event_layers.size()) : 0;
  // Ordinary layers stop below extended_layer, so that number can only mean the extended layer.
  bool ok = value == extended_layer || (value >= 0 && value < std::min(layers, extended_layer));
  if (!ok) {
    DebugLayer.add_text("事件层" + std::to_string(value) + "不存在", "error");
    return false;
  }
  editing_event_layer = value;
  end_pending_adds();
  // The note selection stays, since notes belong to the line and not to a layer.
  clear_event_selection();
  return true;
}

bool EditorState::change_hline_number(int value) {
  if (value < 1) {
    DebugLayer.add_text("网格细分必须至少为1", "error");
    return false;
  }
  sub_section_num = value;
  return true;
}

bool EditorState::change_adding_type(int value) {
  if (value < 1 || value > 4) {
    DebugLayer.add_text("按键类型只能是1到4", "error");
    return false;
  }
  // Choosing the type already in use does not break off a hold being placed.
  if (value != adding_note_type) end_pending_adds();
  adding_note_type = value;
  return true;
}

bool EditorState::change_shower_size(double value) {
  // The finite test also stops NaN, which would pass the comparison with 0.
  if (!std::isfinite(value) || value <= 0) {
    DebugLayer.add_text("编辑器X范围必须大于0", "error");
    return false;
  }
  shower_size = value;
  return true;
}

void EditorState::change_edit_mode(EditMode value) {
  if (value != mode) end_pending_adds();
  mode = value;
}

// -1 stands for the current line; any other number outside the list ends in the message.
void EditorState::reload_speed(int index) {
  core::JudgeLine* line = nullptr;
  if (index == -1) {
    line = get_current_line();
  } else if (index >= 0 && index < static_cast<int>(scene.lines_list.size())) {
    line = scene.lines_list[static_cast<std::size_t>(index)].get();
  }
  if (!line) {
    DebugLayer.add_text("线丢了喵喵喵");
    return;
  }
  reload_speed(*line);
}

void EditorState::reload_speed(core::JudgeLine& line) {
  line.reload_speed();
  for (auto& n : line.notes) n->load_note();
}

void EditorState::reload_times() {
  // One pass over the whole chart in the model: seconds, sorted lists, speed points, hit state.
  scene.reload_times();
}

bool EditorState::change_bpm_list(const core::BpmList& list) {
  core::LoadResult r = scene.set_bpm_list(list);
  if (!r) {
    DebugLayer.add_text(r.error, "error");
    return false;
  }
  // Reached only once the scene has accepted the list, so a refused list leaves the tempo shown by
  // Game as it was.
  Game.bpm = list.front().bpm;
  return true;
}

// [SECTION] Selections.

bool EditorState::is_selected(const core::Note* note) const {
  return std::any_of(editing_note_.begin(), editing_note_.end(),
                     [&](const NotePtr& n) { return n.get() == note; });
}

bool EditorState::is_selected(const core::Event* event) const {
  return std::any_of(editing_event_.begin(), editing_event_.end(),
                     [&](const EventPtr& e) { return e.get() == event; });
}

namespace {
// Adds in order and skips nulls, items already selected and repeats within `add`: [A] with [A, B,
// B] becomes [A, B]. The set of pointers avoids searching the whole selection for each item.
template <typename P>
bool append_new(std::vector<P>& sel, const std::vector<P>& add) {
  std::unordered_set<const void*> have;
  for (const auto& p : sel) have.insert(p.get());
  bool changed = false;
  for (const auto& p : add)
    if (p && have.insert(p.get()).second) {
      sel.push_back(p);
      changed = true;
    }
  return changed;
}

// The items that remain keep their order. The result says whether anything was really removed,
// which decides if listeners need to hear of it.
template <typename P>
bool erase_all(std::vector<P>& sel, const std::vector<P>& drop) {
  if (sel.empty() || drop.empty()) return false;
  std::unordered_set<const void*> gone;
  for (const auto& p : drop) gone.insert(p.get());
  auto before = sel.size();
  std::erase_if(sel, [&](const P& p) { return gone.count(p.get()) > 0; });
  return sel.size() != before;
}
}  // namespace

void EditorState::select_notes(const std::vector<NotePtr>& notes) {
  if (notes.empty()) return;
  // Listeners are told even when every note was selected already; only an empty list stays silent.
  append_new(editing_note_, notes);
  fire(SelectionKind::notes);
}

void EditorState::deselect_notes(const std::vector<NotePtr>& notes) {
  if (notes.empty()) return;
  erase_all(editing_note_, notes);
  fire(SelectionKind::notes);
}

// Call this before the notes leave the selection, and hand the result to reselect_notes. With A,
// B, C selected, asking for C and D gives 2 and -1.
std::vector<int> EditorState::note_places(const std::vector<NotePtr>& notes) const {
  std::vector<int> out;
  out.reserve(notes.size());
  for (const auto& n : notes) {
    auto it = std::find(editing_note_.begin(), editing_note_.end(), n);
    out.push_back(it == editing_note_.end() ? -1 : static_cast<int>(it - editing_note_.begin()));
  }
  return out;
}

// Puts notes back at the places note_places gave. If B and D left A, B, C, D, their places are 1
// and 3: inserting B gives A, B, C, and D then goes in at 3. A place past the end, as when the
// selection has shrunk since, means the end. Notes with place -1 or already selected are left out.
void EditorState::reselect_notes(const std::vector<NotePtr>& notes,
                                 const std::vector<int>& places) {
  std::vector<std::pair<int, NotePtr>> back;
  for (std::size_t i = 0; i < notes.size() && i < places.size(); ++i)
    if (places[i] >= 0 && notes[i] && !is_selected(notes[i].get()))
      back.emplace_back(places[i], notes[i]);
  if (back.empty()) return;
  // Lowest place first: each insert leaves the places before it as they were.
  std::stable_sort(back.begin(), back.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, n] : back)
    editing_note_.insert(
        editing_note_.begin() +
            std::min<std::ptrdiff_t>(at, static_cast<std::ptrdiff_t>(editing_note_.size())),
        n);
  fire(SelectionKind::notes);
}

void EditorState::clear_note_selection() {
  editing_note_.clear();
  fire(SelectionKind::notes);
}

void EditorState::select_events(const std::vector<EventPtr>& events) {
  if (events.empty()) return;
  append_new(editing_event_, events);
  fire(SelectionKind::events);
}

void EditorState::deselect_events(const std::vector<EventPtr>& events) {
  if (events.empty()) return;
  erase_all(editing_event_, events);
  fire(SelectionKind::events);
}

void EditorState::clear_event_selection() {
  editing_event_.clear();
  fire(SelectionKind::events);
}

// Numbers only count up, so one that has been removed is not handed to a later listener.
int EditorState::add_selection_listener(Listener fn) {
  listeners_.emplace_back(next_listener_, std::move(fn));
  return next_listener_++;
}

void EditorState::remove_selection_listener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void EditorState::fire(SelectionKind kind) {
  // A listener may add or remove listeners.
  auto copy = listeners_;
  // Walks the copy, so a listener removed during this round is still called once more, and one
  // added is first called in the next round.
  for (auto& [id, fn] : copy) fn(kind);
}

// [SECTION] Objects leaving the chart.

void EditorState::notes_left(const std::vector<NotePtr>& notes) {
  // The pending hold is ended before the selection changes, so listeners do not find it still in
  // progress. Unlike deselect_notes, this tells them only if a selected note really left.
  if (adding_hold &&
      std::any_of(notes.begin(), notes.end(), [&](const NotePtr& n) { return n == adding_hold; }))
    end_adding_hold();
  if (erase_all(editing_note_, notes)) fire(SelectionKind::notes);
}

void EditorState::events_left(const std::vector<EventPtr>& events) {
  if (adding_event && std::any_of(events.begin(), events.end(),
                                  [&](const EventPtr& e) { return e == adding_event; }))
    end_adding_event();
  if (erase_all(editing_event_, events)) fire(SelectionKind::events);
}

bool EditorState::delect_line(int id) {
  if (id < 0 || id >= static_cast<int>(scene.lines_list.size())) return false;
  // The edited line and the selections are not touched here; on_line_change settles them when the
  // scene reports the removal.
  core::LineRemoval r = scene.delect_line(id);
  if (!r.ok) DebugLayer.add_text(r.message, "error");
  return r.ok;
}

void EditorState::prune() {
  // A note counts as on the chart only if its line lists it and the scene still has that line; a
  // removed line may go on listing its notes.
  auto on_chart = [this](const NotePtr& n) {
    return n && n->from_line_node && road::note_on_line(*n->from_line_node, n.get()) &&
           road::line_handle(scene, *n->from_line_node);
  };
  auto placed = [this](const EventPtr& e) { return e && road::event_placed(scene, *e); };
  if (adding_hold && !on_chart(adding_hold)) end_adding_hold();
  if (adding_event && !placed(adding_event)) end_adding_event();
  // Collected first and erased afterwards, because erasing while walking editing_note_ would break
  // the loop.
  std::vector<NotePtr> notes_gone;
  for (const auto& n : editing_note_)
    if (!on_chart(n)) notes_gone.push_back(n);
  if (erase_all(editing_note_, notes_gone)) fire(SelectionKind::notes);
  std::vector<EventPtr> events_gone;
  for (const auto& e : editing_event_)
    if (!placed(e)) events_gone.push_back(e);
  if (erase_all(editing_event_, events_gone)) fire(SelectionKind::events);
}

void EditorState::on_line_change(const core::LineChange& c) {
  int n = static_cast<int>(scene.lines_list.size());
  if (c.inserted) {
    if (editing_line >= c.index) ++editing_line;
    // The inner max keeps the upper bound at 0 for an empty list, as std::clamp needs its bounds
    // in order.
    editing_line = std::clamp(editing_line, 0, std::max(0, n - 1));
    return;
  }
  // Runs for every removal, even of a line not being edited, and before the branches below, so
  // objects from the removed line are dropped in each case.
  prune();
  if (editing_line == c.index) {
    // The edited line is gone: its place goes to the line the scene names, a line that exists.
    editing_line = std::clamp(c.fallback, 0, std::max(0, n - 1));
    end_pending_adds();
    clear_note_selection();
    clear_event_selection();
    if (n > 0 && editing_event_layer != extended_layer) {
      int layers = static_cast<int>(
          scene.lines_list[static_cast<std::size_t>(editing_line)]->event_layers.size());
      // Same rule as in change_edit_line: the layer number falls back to the last layer the new
      // line has, or 0 if it has none.
      if (editing_event_layer >= layers) editing_event_layer = std::max(0, layers - 1);
    }
  } else if (editing_line > c.index) {
    --editing_line;
  }
}

}  // namespace editor
