/*
 * Edits the selected note or event, and hosts the line, info and tempo editors and two tools drawn
 * over the editor. The model holds the values; widgets are refilled from it when its load counter
 * changes and write back through callbacks. Opening a tool stops playback, sets tool_ and raises
 * the screen's tool_open flag. The screen then reaches draw_tool() through the tool_overlay
 * callback until close_tool() clears both.
 */
#include "editor/property_panel_view.h"

#include <imgui.h>

#include <algorithm>

#include "core/messages.h"
#include "core/play_scene.h"
#include "editor/ease_picker_view.h"
#include "editor/editor_screen.h"
#include "editor/info_editor_view.h"
#include "editor/line_editor_view.h"
#include "editor/model/path_recorder_edit.h"
#include "editor/path_recorder_view.h"
#include "editor/tempo_editor_view.h"
#include "editor/time_input_view.h"
#include "editor/value_picker_view.h"
#include "platform/fonts.h"
#include "shell/ui.h"
#include "shell/widgets_draw.h"

namespace editor {

namespace sui = shell::ui;

namespace {

// The position in this list is the type_index used by the note editor, so the order matters: Hold
// is 1.
const char* const kNoteTypes[] = {"Tap", "Hold", "Flick", "Drag"};
// Index 0 is below the line and 1 above it, the values handed to set_above().
const char* const kSideTexts[] = {"线下方", "线上方"};
const char* const kFakeTexts[] = {"真按键", "假按键"};
constexpr const char* kPickOne = "请先选择一个事件";

const bool kTexts = platform::fonts::add_display_text(
    "显示编辑器按键事件判定线谱面信息BPM单个按键单个事件不可用时间类型线下方线上方真按键假按键"
    "大小速度位置X可见时间秒透明度Y偏移开始值结束值颜色联动组缓动取值器路径录制"
    "「」不是有限的数字按0处理超出范围到已恢复为时间不能早于第0拍请先选择一个事件");

// Returns true for a click on the current entry too, so a caller that wants real changes must
// compare. *chosen is written on a click and otherwise left alone.
bool combo(const char* id, int current, const char* const* items, int count, float width,
           int* chosen) {
  ImGui::SetNextItemWidth(width);
  bool picked = false;
  // An index outside the list, such as -1 for no choice, shows an empty box and is not used to
  // read the array.
  const char* shown = current >= 0 && current < count ? items[current] : "";
  if (ImGui::BeginCombo(id, shown, ImGuiComboFlags_HeightLarge)) {
    for (int i = 0; i < count; ++i)
      if (sui::selectable(items[i], i == current)) {
        *chosen = i;
        picked = true;
      }
    ImGui::EndCombo();
  }
  sui::record(id);
  return picked;
}

void label(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text);
}

// A label in a left column and the control beside it; returns the control's width.
float field(const char* text, float w) {
  // The label takes 30% of the width within limits. At scale 1 a width of 300 gives 90 for the
  // label and 210 for the control.
  const float lw = std::clamp(w * 0.3f, 56.f, 150 * sui::scale());
  label(text);
  ImGui::SameLine(ImGui::GetCursorPosX() + lw);
  return std::max(40.f, w - lw);
}

// The group's centred label in place of a sub-editor that cannot edit the selection.
void invalid_box(const std::string& text, float w) {
  const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
  // Half the spare width goes on the left: an 80-wide text in 200 moves by 60. Text wider than the
  // panel starts at the edge.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.f, (w - ts.x) / 2));
  ImGui::TextUnformatted(text.c_str());
}

void number_setup(shell::NumberBox& b, double lo, double hi, double step, bool integer = false) {
  b.min_value = lo;
  b.max_value = hi;
  b.step = step;
  b.integer_mode = integer;
}

}  // namespace

// Builds the model first, as the views and callbacks set up below refer to its sub-editors and
// must not outlive them.
PropertyPanel::PropertyPanel(EditorScreen& screen)
    : screen_(screen),
      model_(std::make_unique<PropertyPanelModel>(screen.state(), screen.road())),
      line_(std::make_unique<LineEditorView>(screen)),
      info_(std::make_unique<InfoEditorView>(screen)),
      tempo_(std::make_unique<TempoEditorView>(screen)) {
  (void)kTexts;
  NoteSubEditor& n = model_->note_sub();
  EventSubEditor& e = model_->event_sub();
  note_time_ = std::make_unique<ui::TimeInputView>(n.time_picker);
  event_time_ = std::make_unique<ui::TimeInputView>(e.time_picker);
  // The event's neighbours are offered to snap to; a note has none.
  e.time_picker.set_show_extra(false);
  ease_ = std::make_unique<ui::EasePickerView>(e.ease_picker);

  above_.selections = {kSideTexts[0], kSideTexts[1]};
  fake_.selections = {kFakeTexts[0], kFakeTexts[1]};
  event_type_.selections.assign(EventSubEditor::type_texts.begin(),
                                EventSubEditor::type_texts.end());
  // These callbacks hold references into the model, so a user's change goes straight to the
  // selected note.
  above_.changed = [&n](int v) { n.set_above(v); };
  fake_.changed = [&n](int v) { n.set_fake(v); };

  number_setup(boxes_[kSize], 0, 100, 0.1);
  number_setup(boxes_[kSpeed], -100, 100, 0.1);
  number_setup(boxes_[kX], -100000, 100000, 10);
  number_setup(boxes_[kVisibleTime], 0, 999999, 0.5);
  number_setup(boxes_[kAlpha], 0, 1, 0.1);
  number_setup(boxes_[kYOffset], -100000, 100000, 10);
  boxes_[kSize].value_changed = [&n](double v) { n.set_note_size(v); };
  boxes_[kSpeed].value_changed = [&n](double v) { n.set_speed(v); };
  boxes_[kX].value_changed = [&n](double v) { n.set_x(v); };
  boxes_[kVisibleTime].value_changed = [&n](double v) { n.set_visible_time(v); };
  boxes_[kAlpha].value_changed = [&n](double v) { n.set_alpha(v); };
  boxes_[kYOffset].value_changed = [&n](double v) { n.set_offset_y(v); };
  number_setup(link_group_, 0, 99999999, 1, true);
  link_group_.value_changed = [&e](double v) { e.set_link_group(v); };

  // The two views draw tool objects that belong to this panel and keep their state between
  // openings.
  picker_view_ = std::make_unique<ui::ValuePickerView>(picker_);
  path_view_ = std::make_unique<ui::PathRecorderView>(path_);
  picker_.set_playing = [this](bool on) {
    // The screen offers a toggle, so the wanted state is compared first; toggling blindly would
    // start playback when asked to stop a stopped song.
    if (on != screen_.playing()) screen_.play_toggle();
  };
  picker_.reload_speed = [this](core::JudgeLine& l) { screen_.state().reload_speed(l); };
  picker_.closed = [this](const core::EventPtr& ev) {
    // Closes the tool, then loads the event into the fields again so they show the picked values.
    // A null event leaves the fields alone.
    close_tool();
    if (ev) model_->event_editor.load_data({ev});
  };
  path_view_->generate = [this] {
    // The placement is taken when the events are generated, so it matches the layout at that
    // moment, and it tells how the recorded window points lie on the preview.
    generate_event(path_, screen_.state(), screen_.road(), placement());
    close_tool();
  };
  path_view_->cancel = [this] { close_tool(); };
  // The screen calls this during its own drawing, so the tools are not confined to the panel's
  // window.
  screen_.tool_overlay = [this] { draw_tool(); };
}

// The overlay callback holds this panel's address and must be gone before the panel is. The flag
// goes with it, or the screen would think a tool is still open.
PropertyPanel::~PropertyPanel() {
  screen_.tool_overlay = nullptr;
  screen_.tool_open = false;
}

// [SECTION] The panel.

void PropertyPanel::gui() {
  // The panel shows section 0 one frame after the editor opened, when everything stands.
  if (++frames_ == 2) model_->change_section(PropertyPanelModel::notes);
  // Never below 40, so that the halves and columns worked out from it stay positive.
  const float w = std::max(40.f, ImGui::GetContentRegionAvail().x);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  sui::Id scope("property_panel");

  // The row Show: the section chooser, and the sub-editor chooser while a group is shown.
  const bool two = model_->chooser_visible();
  // With the second chooser shown, both share the row: a width of 310 and a gap of 10 give 150
  // each.
  const float half = two ? (w - gap) / 2 : w;
  int chosen = model_->section();
  if (combo("##show", model_->section(), PropertyPanelModel::section_texts.data(),
            PropertyPanelModel::section_count, half, &chosen))
    model_->change_section(chosen);
  // Asked again, because the section may have changed just above and the new one may have no
  // sub-editors.
  if (model_->chooser_visible()) {
    ImGui::SameLine();
    SubEditorChooser& c = model_->chooser;
    std::vector<const char*> items;
    for (const auto& key : c.items) items.push_back(display_text(key).c_str());
    int picked = c.selected;
    if (combo("##editor", c.selected, items.data(), static_cast<int>(items.size()), half, &picked))
      c.pick(picked);
  }
  ImGui::Spacing();

  switch (model_->section()) {
    case PropertyPanelModel::notes:
      note_group();
      break;
    case PropertyPanelModel::events:
      event_group();
      break;
    case PropertyPanelModel::line:
      line_editor().gui();
      break;
    case PropertyPanelModel::info:
      info_editor().gui();
      break;
    case PropertyPanelModel::tempo:
      tempo_editor().gui();
      break;
    default:
      break;
  }
}

void PropertyPanel::note_group() {
  const float w = std::max(40.f, ImGui::GetContentRegionAvail().x);
  const auto& g = model_->note_editor;
  // A negative index means no sub-editor fits the selection; the group then says why in place of
  // its fields.
  if (g.shown() < 0) return invalid_box(g.invalid_label(), w);
  note_fields(w);
}

void PropertyPanel::event_group() {
  const float w = std::max(40.f, ImGui::GetContentRegionAvail().x);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // The group's tools stand above its sub-editors: the recorder takes two events.
  if (sui::button("取值器", (w - gap) / 2)) open_value_picker();
  ImGui::SameLine();
  if (sui::button("路径录制", (w - gap) / 2)) open_path_recorder();
  const auto& g = model_->event_editor;
  // Tested after the tool buttons, so they remain usable when the selection does not fit the
  // fields, as with the two events the recorder takes.
  if (g.shown() < 0) return invalid_box(g.invalid_label(), w);
  event_fields(w);
}

// [SECTION] One note.

void PropertyPanel::note_fields(float w) {
  NoteSubEditor& n = model_->note_sub();
  // The counter tells when the model has loaded again. Refilling at that point and not every frame
  // leaves a number that is being typed alone.
  if (note_loads_ != n.loads()) {
    note_loads_ = n.loads();
    // Sets a choice without its callback, which would write the value back into the note. A
    // moved-from function has no defined content, so it is emptied by hand.
    auto quiet = [](shell::SelectButton& b, int v) {
      auto fn = std::move(b.changed);
      b.changed = nullptr;
      b.set_current_select(v);
      b.changed = std::move(fn);
    };
    quiet(above_, n.above);
    quiet(fake_, n.fake);
    // Must be in the order of the NoteBox constants, since the same index picks the value and its
    // box.
    const double values[kNoteBoxes] = {n.size, n.speed, n.x, n.visible_time, n.alpha, n.y_offset};
    for (int i = 0; i < kNoteBoxes; ++i) boxes_[i].show_value(values[i]);
  }
  // Keeps the widget ids apart from those of the event fields, which also use names such as
  // "time_picker".
  sui::Id scope("note");
  label("时间");
  note_time_->draw("time_picker", w);
  int type = n.type_index;
  // The comparison stops a click on the type already set from being treated as an edit.
  if (combo("##type", n.type_index, kNoteTypes, 4, field("类型", w), &type) && type != n.type_index)
    n.set_type(type);
  sui::select_button("above", above_, field("位置", w));
  struct Row {
    const char* text;
    const char* id;
    NoteBox box;
  };
  static const Row rows[] = {{"大小", "size", kSize}, {"速度", "speed", kSpeed}, {"X", "x", kX}};
  for (const Row& r : rows) shell::ui::number_box(r.id, boxes_[r.box], field(r.text, w));
  sui::select_button("fake", fake_, field("假按键", w));
  static const Row more[] = {{"可见时间", "visible_time", kVisibleTime},
                             {"透明度", "alpha", kAlpha},
                             {"Y偏移", "y_offset", kYOffset}};
  for (const Row& r : more) shell::ui::number_box(r.id, boxes_[r.box], field(r.text, w));
}

// [SECTION] One event.

void PropertyPanel::event_fields(float w) {
  EventSubEditor& e = model_->event_sub();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  if (event_loads_ != e.loads()) {
    event_loads_ = e.loads();
    link_group_.show_value(e.link_group);
    // A newly loaded event drops an unfinished text edit, so the copy typed for the old event
    // cannot land in the new one.
    editing_value_ = -1;
  }
  sui::Id scope("event");
  // The type button names the channel; pressing it changes nothing.
  event_type_.set_current_select(e.type_index);
  sui::select_button("type", event_type_, w);
  label("时间");
  event_time_->draw("time_picker", w);

  const float half = (w - gap) / 2;
  ImGui::TextUnformatted("开始值");
  ImGui::SameLine(half + gap + ImGui::GetStyle().WindowPadding.x);
  ImGui::TextUnformatted("结束值");
  if (e.color_fields) {
    // Draws one colour control and writes back red, green and blue. Alpha is not shown by
    // ColorEdit3, so it is carried over from the old colour.
    auto pick = [&](const char* id, core::Color& c) {
      float rgb[3] = {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
      ImGui::SetNextItemWidth(half);
      bool changed = ImGui::ColorEdit3(id, rgb, ImGuiColorEditFlags_NoInputs);
      sui::record(id);
      if (changed) c = core::Color{rgb[0], rgb[1], rgb[2], c.a};
      return changed;
    };
    // Both results are stored before they are tested; joined directly with ||, a change in the
    // first would skip drawing the second for that frame.
    bool a = pick("##startc", e.start_color);
    ImGui::SameLine();
    bool b = pick("##endc", e.end_color);
    if (a || b) e.set_value_color();
  } else {
    // Each field edits a copy; the event takes both texts once, when editing ends.
    for (int i = 0; i < 2; ++i) {
      if (i) ImGui::SameLine();
      std::string& shown = i == 0 ? e.start_text : e.end_text;
      // The field being edited shows the working copy, the other one the event's own text. If the
      // start is "10" and "25" is typed, value_copy_ is "25" while start_text stays "10" until the
      // edit ends.
      std::string text = editing_value_ == i ? value_copy_ : shown;
      bool enter = sui::input_text(i == 0 ? "##start" : "##end", &text, nullptr, half,
                                   ImGuiInputTextFlags_EnterReturnsTrue);
      if (ImGui::IsItemActivated()) {
        editing_value_ = i;
        // Announces the start of an edit; the matching call with false below ends it and takes the
        // text.
        e.set_value(true);
      }
      if (ImGui::IsItemActive() && editing_value_ == i) value_copy_ = text;
      // Enter or leaving the field ends the edit. Resetting editing_value_ makes sure that the two
      // together, or one a frame after the other, commit once.
      if (editing_value_ == i && (enter || ImGui::IsItemDeactivated())) {
        editing_value_ = -1;
        shown = text;
        e.set_value(false);
      }
    }
  }
  shell::ui::number_box("link_group", link_group_, field("联动组", w));
  label("缓动");
  ease_->draw("EasePicker", w);
}

// [SECTION] The tools over the editor.

PreviewPlacement PropertyPanel::placement() const {
  const play::Rect& r = screen_.layout().preview;
  PreviewPlacement p;
  p.centre = {r.cx(), r.cy()};
  // Maps the preview's height to 1080 units: a preview 540 pixels high has a scale of 0.5.
  p.scale = r.h / 1080.0;
  return p;
}

bool PropertyPanel::open_value_picker() {
  const auto& sel = screen_.state().editing_event();
  // The picker works on exactly one event; none, several or an empty pointer give the message and
  // open nothing.
  if (sel.size() != 1 || !sel.front()) {
    DebugLayer.add_text(kPickOne, "error");
    return false;
  }
  const core::EventPtr& ev = sel.front();
  const auto& lines = screen_.state().scene.lines_list;
  // The event names its line by index, which is checked before it is used on the list.
  if (ev->from_line < 0 || ev->from_line >= static_cast<int>(lines.size())) return false;
  core::JudgeLine& line = *lines[static_cast<std::size_t>(ev->from_line)];
  // load_event() takes no arguments and reads these three fields, so they are set first.
  picker_.event = ev;
  picker_.line = &line;
  picker_.layer = line.layer(ev->from_layer);
  screen_.stop_playback();
  // If loading fails, tool_ and tool_open are still untouched and the editor goes on as before.
  if (!picker_.load_event()) return false;
  tool_ = Tool::value_picker;
  screen_.tool_open = true;
  return true;
}

bool PropertyPanel::open_path_recorder() {
  // The recorder decides from the selection whether it can start; a refusal leaves playback
  // running.
  if (!start_record(path_, screen_.state())) return false;
  screen_.stop_playback();
  tool_ = Tool::path_recorder;
  screen_.tool_open = true;
  return true;
}

void PropertyPanel::close_tool() {
  tool_ = Tool::none;
  screen_.tool_open = false;
}

void PropertyPanel::draw_tool() {
  if (tool_ == Tool::value_picker) {
    const play::Rect& r = screen_.layout().preview;
    // Remembered before the picker draws, since its edits happen inside draw(). A different number
    // afterwards means that something was written.
    const std::uint64_t before = core::model_revision;
    picker_view_->draw(ImVec2(static_cast<float>(r.x), static_cast<float>(r.y)),
                       ImVec2(static_cast<float>(r.w), static_cast<float>(r.h)), placement());
    // The picker writes values straight into the event: the preview's caches look again.
    if (core::model_revision != before) screen_.state().scene.mark_changed();
    if (picker_.line_forced_opaque() && picker_.line) {
      // The picked line shows fully opaque this frame, whatever its alpha events say.
      picker_.line->visible = true;
      picker_.line->image_color.a = 1;
      // Built again after the two writes above; the list made earlier would still hold the old
      // alpha.
      screen_.preview().build_draw_list();
    }
    // Also catches a picker that has closed itself without the closed callback being run.
    if (!picker_.is_open) close_tool();
  } else if (tool_ == Tool::path_recorder) {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    path_view_->draw(ImVec2(0, 0), size);
  } else {
    // With no tool chosen, a flag still raised is lowered here.
    screen_.tool_open = false;
  }
}

}  // namespace editor
