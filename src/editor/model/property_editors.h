#pragma once
// The property panel's rules without a display: the section chooser, the editor groups with their
// sub-editor chooser and invalid box, and the two sub-editors that edit one note or one event
// field by field. Edits apply at once to the live chart and are not recorded in the history;
// the ImGui panel (editor/property_panel_view.h) draws this state and calls the handlers.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/note.h"
#include "editor/model/ease_picker.h"
#include "editor/model/editor_state.h"
#include "editor/model/time_input.h"

namespace editor {

class NoteEventManager;

// The program's table of display texts: the text shown for a key, or the key itself.
const std::string& display_text(const std::string& key);

// The panel's sub-editor chooser ("Editor"): the group shown fills it.
struct SubEditorChooser {
  std::vector<std::string> items;  // keys of the display-text table
  int selected = 0;
  std::function<void(int)> item_chosen;
  // The user picked item i.
  void pick(int i) {
    if (i < 0 || i >= static_cast<int>(items.size())) return;
    selected = i;
    if (item_chosen) item_chosen(i);
  }
};

// The base of every sub-editor: the selection it edits and the text shown when it cannot.
template <class T>
class NoteEditor {
 public:
  using List = std::vector<std::shared_ptr<T>>;
  explicit NoteEditor(std::string item_name) : item_name_(std::move(item_name)) {}
  virtual ~NoteEditor() = default;

  const std::string& item_name() const { return item_name_; }
  std::string invalid_text = "不可用";
  // The selection as the last load gave it; the selection signal reloads it on every change.
  List editing;

  virtual void load_data(const List& list) { editing = list; }
  // True when this sub-editor can edit the selection.
  virtual bool is_invalid() const { return true; }

 private:
  std::string item_name_;
};

// A set of sub-editors for one kind of selection, shown one at a time or as the invalid box.
template <class T>
class NoteEditorGroup {
 public:
  using List = typename NoteEditor<T>::List;

  template <class E>
  E& add(std::unique_ptr<E> editor) {
    E& e = *editor;
    editors_.push_back(std::move(editor));
    return e;
  }
  const std::vector<std::unique_ptr<NoteEditor<T>>>& sub_editors() const { return editors_; }

  // The group becomes the section shown: it fills the chooser and shows sub-editor 0.
  void selected(SubEditorChooser& chooser) {
    chooser.items.clear();
    chooser.item_chosen = [this](int i) { op_select(i); };
    chooser.selected = 0;
    for (const auto& e : editors_) chooser.items.push_back("EDITOR_" + upper(e->item_name()));
    chooser_ = &chooser;
    op_select(0);
  }
  void released() { chooser_ = nullptr; }

  // Shows sub-editor idx, or the invalid box with its text when it cannot edit the selection.
  void op_select(int idx) {
    if (idx < 0 || idx >= static_cast<int>(editors_.size())) return;
    current_ = idx;
    if (editors_[static_cast<std::size_t>(idx)]->is_invalid()) {
      shown_ = idx;
    } else {
      shown_ = -1;
      invalid_label_ = editors_[static_cast<std::size_t>(idx)]->invalid_text;
    }
  }

  // Every sub-editor takes the selection, then the chosen one is shown again.
  void load_data(const List& list) {
    for (auto& e : editors_) e->load_data(list);
    op_select(chooser_ ? chooser_->selected : current_);
  }

  // The sub-editor shown, or -1 for the invalid box.
  int shown() const { return shown_; }
  int current() const { return current_; }
  const std::string& invalid_label() const { return invalid_label_; }

 private:
  static std::string upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }
  std::vector<std::unique_ptr<NoteEditor<T>>> editors_;
  SubEditorChooser* chooser_ = nullptr;
  int current_ = 0;
  int shown_ = -1;
  std::string invalid_label_ = "不可用";
};

// Edits one note: times, type, side, fake and the six numbers.
class NoteSubEditor : public NoteEditor<core::Note> {
 public:
  explicit NoteSubEditor(EditorState& state);

  // What the fields show after a load.
  TimeValueInput time_picker;
  int type_index = 0;  // type - 1: tap, hold, flick, drag
  int above = 1;       // 0 below the line, 1 above
  int fake = 0;        // 0 real, 1 fake
  double size = 1.0, speed = 1.0, x = 0.0, visible_time = 999999.0, alpha = 1.0, y_offset = 0.0;
  // Bumped by every load, so a view knows to show the fields again.
  std::uint64_t loads() const { return loads_; }
  const core::NotePtr& note() const { return note_; }

  void load_data(const List& list) override;
  bool is_invalid() const override { return editing.size() == 1; }

  void set_time();
  void set_type(int index);
  void set_above(int value);
  void set_note_size(double value);
  void set_speed(double value);
  void set_x(double value);
  void set_fake(int value);
  void set_visible_time(double value);
  void set_alpha(double value);
  void set_offset_y(double value);

 private:
  // The loaded note while it still stands on a line of the chart.
  core::Note* target() const;
  // Files the note again on its line: order, floor positions, look and counts.
  void reload();

  EditorState& state_;
  core::NotePtr note_;
  std::uint64_t loads_ = 0;
};

// Edits one event: times, values (numbers, texts or colours), link group and easing.
class EventSubEditor : public NoteEditor<core::Event> {
 public:
  EventSubEditor(EditorState& state, NoteEventManager& road);

  // The type button's texts, in channel order, and the channel each stands for.
  static const std::array<const char*, 9> type_texts;
  static const std::array<core::Channel, 9> type_channels;

  int type_index = 0;
  TimeValueInput time_picker;
  bool color_fields = false;  // the colour pickers instead of the two text fields
  std::string start_text, end_text;
  core::Color start_color, end_color;
  int link_group = 0;
  EasePicker ease_picker;
  std::uint64_t loads() const { return loads_; }
  const core::EventPtr& event() const { return event_; }
  // The line and layer the loaded event stands in (null when it no longer does).
  core::JudgeLine* line() const;
  core::EventLayer* layer() const;

  void load_data(const List& list) override;
  bool is_invalid() const override { return editing.size() == 1; }

  void set_time();
  // A value field's editing state changed; false: editing ended, the texts are taken.
  void set_value(bool toggled_on);
  void set_value_color();
  void set_easing_type();
  void set_link_group(double value);

  // Files the event again in its layer and makes it valid against its neighbours (a zero-length
  // or swallowed event is deleted with its message, a reversed one turned round), shows the
  // corrected times, and for speed events works the line's floor positions out again.
  // `before_start`/`before_end`: its times before the edit, for bringing back a deleted event.
  void reload(const core::BeatTime& before_start, const core::BeatTime& before_end);

  static std::string value_text(double v);

 private:
  void show_fields();
  void set_neighbours();

  EditorState& state_;
  NoteEventManager& road_;
  core::EventPtr event_;
  std::uint64_t loads_ = 0;
  bool loading_ = false;
};

// The property panel: the section chooser over the two groups and the line, chart-info and
// tempo editors, and the sub-editor chooser the groups fill. Selection changes on the
// timelines load the matching group and show its section.
class PropertyPanelModel {
 public:
  enum Section { notes = 0, events = 1, line = 2, info = 3, tempo = 4 };
  static constexpr int section_count = 5;
  static const std::array<const char*, section_count> section_texts;

  PropertyPanelModel(EditorState& state, NoteEventManager& road);
  ~PropertyPanelModel();
  PropertyPanelModel(const PropertyPanelModel&) = delete;
  PropertyPanelModel& operator=(const PropertyPanelModel&) = delete;

  NoteEditorGroup<core::Note> note_editor;
  NoteEditorGroup<core::Event> event_editor;
  SubEditorChooser chooser;
  int select_button = 0;  // the section chooser's item

  // Shows section idx; a group fills the sub-editor chooser and shows its sub-editor 0.
  void change_section(int idx);
  int section() const { return section_; }
  bool chooser_visible() const { return section_ == notes || section_ == events; }

  NoteSubEditor& note_sub() { return *note_sub_; }
  EventSubEditor& event_sub() { return *event_sub_; }

 private:
  void selection_changed(SelectionKind kind);

  EditorState& state_;
  NoteSubEditor* note_sub_ = nullptr;
  EventSubEditor* event_sub_ = nullptr;
  int section_ = 0;
  int listener_ = 0;
};

}  // namespace editor
