/*
 * Carries the timeline selection into editable fields and writes changed fields back into the live
 * note or event. PropertyPanelModel listens for selection changes, hands the new list to the
 * matching group and switches to its section; the group passes it on to its sub-editor, which
 * keeps the first item. A setter first asks target() or layer() whether that item still stands in
 * the chart, then writes it. Edits that can affect order or validity go through reload(), which
 * files the item again; colours, easing and link groups just mark the scene as changed.
 */
#include "editor/model/property_editors.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/event_layer.h"
#include "core/judge_line.h"
#include "core/messages.h"
#include "core/play_scene.h"
#include "editor/model/note_event_manager.h"

namespace editor {

using core::Channel;

const std::string& display_text(const std::string& key) {
  static const std::map<std::string, std::string> table = {
      {"EDITOR_NOTE", "单个按键"},
      {"EDITOR_EVENT", "单个事件"},
  };
  auto it = table.find(key);
  // For an unknown key the reference returned is the caller's own argument, so it must not be kept
  // longer than that string.
  return it == table.end() ? key : it->second;
}

namespace {

// A whole typed number: blanks around it are fine, anything else is not.
bool read_number(const std::string& text, double& out) {
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t') ++s;
  if (!*s) return false;
  char* end = nullptr;
  double v = std::strtod(s, &end);
  if (end == s) return false;
  while (*end == ' ' || *end == '\t') ++end;
  // "1.5x" fails on the leftover x. strtod also accepts "inf" and "nan" and turns "1e999" into
  // infinity, so the finite test is needed as well. `out` is written only on success.
  if (*end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

// [SECTION] One note.

NoteSubEditor::NoteSubEditor(EditorState& state) : NoteEditor("Note"), state_(state) {
  time_picker.changed = [this] { set_time(); };
}

void NoteSubEditor::load_data(const List& list) {
  NoteEditor::load_data(list);
  // With nothing to load, the previous note and field values stay; `editing` has already changed,
  // and that is what is_invalid() reads.
  if (list.empty() || !list.front()) return;
  note_ = list.front();
  const core::Note& n = *note_;
  time_picker.set_time(n.start_time, n.end_time);
  // Type 2, the hold, is the one type with a separate end time.
  time_picker.set_single_time_mode(n.type != 2);
  type_index = n.type - 1;
  above = n.above ? 1 : 0;
  fake = n.fake ? 1 : 0;
  size = n.size;
  speed = n.speed;
  x = n.position_x;
  visible_time = n.visible_time;
  alpha = n.alpha;
  y_offset = n.y_offset;
  ++loads_;
}

core::Note* NoteSubEditor::target() const {
  // A note taken out of the chart (undo, a deleted line) is not written into: filing it again
  // would bring it back.
  if (!note_ || !note_->filed || !note_->from_line_node) return nullptr;
  if (note_->from_line_node->scene != &state_.scene) return nullptr;
  return note_.get();
}

// Call this only after target() has returned a note: neither note_ nor its line is checked here.
void NoteSubEditor::reload() {
  core::JudgeLine* line = note_->from_line_node;
  line->reload_note(note_);
  state_.scene.mark_edited();
}

void NoteSubEditor::set_time() {
  core::Note* n = target();
  if (!n) return;
  n->set_start_time(time_picker.start_time());
  n->set_end_time(time_picker.end_time());
  reload();
}

void NoteSubEditor::set_type(int index) {
  core::Note* n = target();
  if (!n || index < 0 || index > 3) return;
  // Must run before n->type is overwritten, since it tests the old type. A hold from beat 1 to 3
  // that becomes a tap ends at beat 1, and the picker is then filled from the shortened note.
  if (index != 1 && n->type == 2) n->set_end_time(n->start_time);
  time_picker.set_single_time_mode(index != 1);
  time_picker.set_time(n->start_time, n->end_time);
  type_index = index;
  n->type = index + 1;
  reload();
}

void NoteSubEditor::set_above(int value) {
  core::Note* n = target();
  if (!n) return;
  above = value != 0;
  n->above = value != 0;
  reload();
}

void NoteSubEditor::set_fake(int value) {
  core::Note* n = target();
  if (!n) return;
  fake = value != 0;
  n->fake = value != 0;
  reload();
}

// `field` is the member of the note and `member` the one of this editor, which can differ: set_x
// writes position_x and x. NaN and infinite values change neither.
#define NOTE_NUMBER_SETTER(name, field, member) \
  void NoteSubEditor::name(double value) {      \
    core::Note* n = target();                   \
    if (!n || !std::isfinite(value)) return;    \
    member = value;                             \
    n->field = value;                           \
    reload();                                   \
  }
NOTE_NUMBER_SETTER(set_note_size, size, size)
NOTE_NUMBER_SETTER(set_speed, speed, speed)
NOTE_NUMBER_SETTER(set_x, position_x, x)
NOTE_NUMBER_SETTER(set_visible_time, visible_time, visible_time)
NOTE_NUMBER_SETTER(set_alpha, alpha, alpha)
NOTE_NUMBER_SETTER(set_offset_y, y_offset, y_offset)
#undef NOTE_NUMBER_SETTER

// [SECTION] One event.

const std::array<const char*, 9> EventSubEditor::type_texts = {
    "X", "Y", "Rotate", "Alpha", "UndividedSpeed", "ScaleX", "ScaleY", "Color", "Text"};
const std::array<Channel, 9> EventSubEditor::type_channels = {
    Channel::x,       Channel::y,       Channel::rotate, Channel::alpha, Channel::undivided_speed,
    Channel::scale_x, Channel::scale_y, Channel::color,  Channel::text};

EventSubEditor::EventSubEditor(EditorState& state, NoteEventManager& road)
    : NoteEditor("Event"), state_(state), road_(road) {
  time_picker.changed = [this] { set_time(); };
  ease_picker.ease_changed = [this] { set_easing_type(); };
}

// Ten significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3. Negative zero would print
// as "-0", so it is turned into "0".
std::string EventSubEditor::value_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  std::string s = buf;
  return s == "-0" ? "0" : s;
}

core::JudgeLine* EventSubEditor::line() const {
  if (!event_) return nullptr;
  const auto& lines = state_.scene.lines_list;
  // from_line is an index into the scene's list, so it is checked against the present length
  // before use.
  if (event_->from_line < 0 || event_->from_line >= static_cast<int>(lines.size())) return nullptr;
  return lines[static_cast<std::size_t>(event_->from_line)].get();
}

core::EventLayer* EventSubEditor::layer() const {
  core::JudgeLine* l = line();
  core::EventLayer* layer = l ? l->layer(event_->from_layer) : nullptr;
  // An event taken out (undo, a repair) is not written into: filing it would bring it back.
  if (!layer || !road::event_in_layer(*layer, event_.get())) return nullptr;
  return layer;
}

void EventSubEditor::load_data(const List& list) {
  NoteEditor::load_data(list);
  if (list.empty() || !list.front()) return;
  event_ = list.front();
  type_index = 0;
  // An event whose channel is not in the table keeps index 0.
  for (std::size_t i = 0; i < type_channels.size(); ++i)
    if (type_channels[i] == event_->type) type_index = static_cast<int>(i);
  show_fields();
  link_group = event_->link_group;
  set_neighbours();
  // Filling the picker redraws its curve; that is no edit.
  loading_ = true;
  // set_easing_type() returns at once while loading_ is set, so callbacks from the picker during
  // the load do not write to the event.
  ease_picker.load(*event_);
  loading_ = false;
  ++loads_;
}

void EventSubEditor::show_fields() {
  const core::Event& e = *event_;
  time_picker.set_time(e.start_time, e.end_time);
  color_fields = e.type == Channel::color;
  if (color_fields) {
    start_color = e.start_color();
    end_color = e.end_color();
  } else if (e.type == Channel::text) {
    start_text = e.start_text();
    end_text = e.end_text();
  } else {
    start_text = value_text(e.start_value);
    end_text = value_text(e.end_value);
  }
}

// An event that no longer stands in its layer gets no neighbours, which clears those of the event
// loaded before.
void EventSubEditor::set_neighbours() {
  core::EventLayer* l = layer();
  time_picker.last = l ? l->get_last(event_.get()) : nullptr;
  time_picker.next = l ? l->get_next(event_.get()) : nullptr;
}

void EventSubEditor::reload(const core::BeatTime& before_start, const core::BeatTime& before_end) {
  core::EventLayer* l = layer();
  if (!l) return;
  // Taken before the repair, because make_event_ok may remove the event and its place among events
  // of equal time could then no longer be read. The removal record below needs it.
  const int rank = road::tie_rank(*l, event_.get());
  const bool speed = event_->type == Channel::undivided_speed;
  l->make_event_ok(event_);
  if (speed) {
    road::rebuild_speed_points(*l);
    if (l->line) state_.reload_speed(*l->line);
  }
  if (!road::event_in_layer(*l, event_.get())) {
    // The repair deleted it; undo brings it back with the times it had before this edit.
    core::EventPtr gone = event_;
    state_.events_left({gone});
    road_.record_removed_events({{gone, before_start, before_end, rank}}, *l);
    return;
  }
  // The repair may have changed the times, so the picker and the neighbours are read afresh from
  // the event.
  time_picker.set_time(event_->start_time, event_->end_time);
  set_neighbours();
}

void EventSubEditor::set_time() {
  if (!layer()) return;
  // Copied before the setters overwrite them. If an event from beat 1 to 2 is dragged to 2 to 2,
  // the repair deletes it as zero-length, and the removal record holds 1 and 2.
  const core::BeatTime s = event_->start_time, e = event_->end_time;
  event_->set_start_time(time_picker.start_time());
  event_->set_end_time(time_picker.end_time());
  reload(s, e);
}

void EventSubEditor::set_value(bool toggled_on) {
  if (toggled_on || !layer()) return;
  core::Event& e = *event_;
  if (e.type == Channel::color) return;
  if (e.type == Channel::text) {
    e.ext().start_text = start_text;
    e.ext().end_text = end_text;
  } else {
    // Both fields are read even when one was edited. Text that is no finite number, such as "abc",
    // gives a warning, and both the field and the value become 0.
    double v[2] = {0, 0};
    std::string* texts[2] = {&start_text, &end_text};
    for (int i = 0; i < 2; ++i)
      if (!read_number(*texts[i], v[i])) {
        DebugLayer.add_text("「" + *texts[i] + "」不是有限的数字，按0处理", "warn");
        *texts[i] = "0";
      }
    e.start_value = v[0];
    e.end_value = v[1];
  }
  reload(e.start_time, e.end_time);
  // The line shows a view into its text event: point it at the new text before anything draws.
  if (e.type == Channel::text && layer() && layer()->line) {
    const core::EventManager* c = layer()->channel(Channel::text);
    layer()->line->text = c->list.empty() ? std::string_view{} : c->text_value;
  }
  // layer() is asked again because reload() may have deleted the event. If it still stands, the
  // fields show the stored values in standard form: "1.50" becomes "1.5".
  if (layer()) show_fields();
}

void EventSubEditor::set_value_color() {
  if (!layer() || event_->type != Channel::color) return;
  // Colour events are worked out every frame: nothing to file again.
  event_->ext().start_color = start_color;
  event_->ext().end_color = end_color;
  state_.scene.mark_changed();
}

void EventSubEditor::set_easing_type() {
  if (loading_ || !layer()) return;
  ease_picker.apply_to(*event_);
  state_.scene.mark_changed();
}

void EventSubEditor::set_link_group(double value) {
  // The limit is the largest int, so the cast below cannot overflow. The fraction is cut off: 2.9
  // becomes 2.
  if (!layer() || !std::isfinite(value) || std::abs(value) > 2147483647.0) return;
  link_group = static_cast<int>(value);
  event_->link_group = link_group;
  state_.scene.mark_changed();
}

// [SECTION] The panel.

const std::array<const char*, PropertyPanelModel::section_count> PropertyPanelModel::section_texts =
    {"按键", "事件", "判定线", "谱面信息", "BPM"};

PropertyPanelModel::PropertyPanelModel(EditorState& state, NoteEventManager& road) : state_(state) {
  // The groups own the sub-editors; note_sub_ and event_sub_ are plain pointers to them, valid as
  // long as the groups live.
  note_sub_ = &note_editor.add(std::make_unique<NoteSubEditor>(state));
  event_sub_ = &event_editor.add(std::make_unique<EventSubEditor>(state, road));
  listener_ = state_.add_selection_listener([this](SelectionKind k) { selection_changed(k); });
  // The listener hears later changes only, so the selection that already exists is loaded by hand.
  note_editor.load_data(state_.editing_note());
  event_editor.load_data(state_.editing_event());
  change_section(notes);
}

// The listener captures `this`, so it must be gone before the panel is.
PropertyPanelModel::~PropertyPanelModel() { state_.remove_selection_listener(listener_); }

void PropertyPanelModel::selection_changed(SelectionKind kind) {
  if (kind == SelectionKind::notes) {
    // Clearing a selection that was empty (a change of line) leaves the section shown alone.
    const bool was_empty = note_editor.sub_editors().front()->editing.empty();
    note_editor.load_data(state_.editing_note());
    if (was_empty && state_.editing_note().empty()) return;
    select_button = notes;
    change_section(notes);
  } else {
    const bool was_empty = event_editor.sub_editors().front()->editing.empty();
    event_editor.load_data(state_.editing_event());
    if (was_empty && state_.editing_event().empty()) return;
    select_button = events;
    change_section(events);
  }
}

// An index outside the sections is ignored. The chooser is emptied first and then refilled by the
// notes or events group; for the other three sections it stays empty with no handler.
void PropertyPanelModel::change_section(int idx) {
  if (idx < 0 || idx >= section_count) return;
  // No earlier group may still answer the chooser.
  note_editor.released();
  event_editor.released();
  chooser.item_chosen = nullptr;
  chooser.items.clear();
  chooser.selected = 0;
  if (idx == notes) note_editor.selected(chooser);
  if (idx == events) event_editor.selected(chooser);
  section_ = idx;
  select_button = idx;
}

}  // namespace editor
