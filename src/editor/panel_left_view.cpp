/*
 * Runs the left panel: a control's value goes through a handler that checks it, keeps it for
 * display and passes it on to the screen, its state or its preview. gui() draws from those kept
 * values and calls the same handlers, while advance() does what must wait for a frame, namely the
 * hide slide and a requested error check. Setting a number box can fire its callback, so code that
 * merely shows a value raises syncing_ around the call. A listener on the scene keeps the line
 * chooser in step with the lines, from the constructor to the destructor.
 */
#include "editor/panel_left_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/messages.h"
#include "core/play_scene.h"
#include "editor/editor_screen.h"
#include "editor/line_manager_view.h"
#include "editor/model/error_check.h"
#include "editor/model/time_input.h"
#include "editor/panel_frame.h"
#include "editor/waveform_view.h"
#include "platform/fonts.h"
#include "shell/popup.h"
#include "shell/ui.h"
#include "shell/widgets_draw.h"

namespace editor {

namespace {

// Registered by a constant's initialiser, so no call has to be remembered; the constructor's cast
// to void marks the constant as used.
const bool kTexts = platform::fonts::add_display_text(
    "编辑工具当前线事件层扩展新建判定线线管理网格细分时间轴间距轨道数量跳转到秒显示线号隐藏线号"
    "音乐速度视野缩放编辑器X范围背景不透明度：%错误检查数据保存重置退出"
    "音符数量假事件特殊故事版总数开始检查请等待喵完了已经为主人删除邪恶的保持音高节拍器");

// A slider with its label written inside it, one row each; reports a value only when the user
// moved it.
bool slider(const char* id, double* v, double lo, double hi, const std::string& label, float w) {
  // ImGui reads a slider's text as a printf format, so a percent sign in the label is doubled:
  // "50%" is passed as "50%%" and shows as "50%". Left single, it would be taken as the start of a
  // conversion.
  std::string fmt;
  for (char c : label) {
    fmt += c;
    if (c == '%') fmt += '%';
  }
  ImGui::SetNextItemWidth(w);
  // A slim grab, so it hides less of the label; the whole slider takes the finger.
  shell::ui::StyleVar grab(ImGuiStyleVar_GrabMinSize, 10 * shell::ui::scale());
  // The bounds are passed by address because SliderScalar is untyped; they must be doubles to
  // match ImGuiDataType_Double. NoInput keeps the slider from turning into a text field, whose
  // content would replace the label.
  const bool changed = ImGui::SliderScalar(id, ImGuiDataType_Double, v, &lo, &hi, fmt.c_str(),
                                           ImGuiSliderFlags_NoInput);
  shell::ui::record(id);
  return changed;
}

}  // namespace

// Sets up ranges and callbacks first, then fills the controls from the screen's present state, so
// the screen must already have its state, preview and both showers.
PanelLeft::PanelLeft(EditorScreen& screen) : screen_(screen) {
  (void)kTexts;
  alpha_.set(1);
  current_line.integer_mode = true;
  current_line.min_value = 0;
  current_line.max_value = line_max();
  // The guard tells a user's change from a value set by the code. Without it, showing the current
  // line would run the line change again.
  current_line.value_changed = [this](double v) {
    if (!syncing_) change_edit_line(v);
  };
  hline_number.integer_mode = true;
  hline_number.min_value = 1;
  hline_number.max_value = 64;
  hline_number.value_changed = [this](double v) {
    if (!syncing_) change_hline_number(v);
  };
  vline_number.integer_mode = true;
  vline_number.min_value = 1;
  vline_number.max_value = 64;
  vline_number.value_changed = [this](double v) {
    if (!syncing_) change_vline_number(v);
  };
  line_id.selections = {"显示线号", "隐藏线号"};
  line_id.changed = [this](int v) { show_or_hide_line_id(v); };
  // Goes through the handler so that the field and its label are filled and the event shower gets
  // the same spacing as the note shower from the start.
  change_vline_space(screen_.note_shower().beat_space);
  song_speed_text = song_speed_label(song_speed);
  game_scale_text = game_scale_label(game_scale);
  shower_size_text = shower_size_label(shower_size);
  bg_alpha_text = bg_alpha_label(bg_alpha);
  // The three boxes take values that are already in force, so their callbacks are held off while
  // they are filled.
  syncing_ = true;
  current_line.set_value(screen_.state().editing_line);
  hline_number.set_value(screen_.state().sub_section_num);
  vline_number.set_value(screen_.note_shower().vline_number);
  syncing_ = false;
  // Index 0 is "shown" and 1 is "hidden", the order of the selections above. Should the callback
  // fire here, it writes back the value just read.
  line_id.set_current_select(screen_.preview().line_numbers ? 0 : 1);
  // The callback holds this panel's address, so the returned id is kept for the destructor to
  // remove it.
  line_listener_ = screen_.preview().scene().add_line_listener(
      [this](const core::LineChange&) { sync_line_chooser(); });
}

// The scene can outlive the panel; a listener left behind would call into a destroyed object.
PanelLeft::~PanelLeft() { screen_.preview().scene().remove_line_listener(line_listener_); }

// The grid box is set silently and its handler is then called by hand, so the grid of 4 is applied
// once, even if the box already showed 4.
void PanelLeft::open() {
  sync_line_chooser();
  syncing_ = true;
  hline_number.set_value(4);
  syncing_ = false;
  change_hline_number(4);
  change_edit_event_layer(0);
  change_section(kEdit);
}

int PanelLeft::line_max() const {
  // The size becomes an int before the subtraction, since an unsigned 0 - 1 would wrap to a huge
  // number. 24 lines give 23; an empty list gives 0.
  return std::max(0, static_cast<int>(screen_.preview().scene().lines_list.size()) - 1);
}

void PanelLeft::sync_line_chooser() {
  // The state has already moved to a line that exists; the chooser shows it without
  // re-running the line change (which would clear the selections again).
  current_line.max_value = line_max();
  // The maximum is raised or lowered first, so that the new line number is in range when it is
  // set.
  syncing_ = true;
  current_line.set_value(screen_.state().editing_line);
  syncing_ = false;
}

// [SECTION] Sections and position.

void PanelLeft::change_section(int tab) { section_ = std::clamp(tab, kEdit, kTool); }

// Moves the panel back to the handle's default offset.
void PanelLeft::reset_pos() { handle_.set_position(handle_.default_position()); }

shell::MoveButton::Vec PanelLeft::offset() const { return handle_.position(); }

// Slides and fades the panel out or in from wherever it now stands. Showing ends at x = 0, so a
// sideways drag from before is not restored, while the height is kept.
void PanelLeft::hide(bool hidden) {
  const auto p = handle_.position();
  x_.set(p.x);
  if (hidden) {
    hiding_ = true;
    // The distance is in layout units: at 0.5 window pixels per unit the panel slides to x = -125.
    x_.start(-kHideDistance * unit, kHideSeconds, shell::Curve::CircOut);
    alpha_.start(0, kHideSeconds, shell::Curve::CircOut);
    // An animation that is already over after start() will not be picked up by advance(), so its
    // end is applied here.
    if (!x_.running) {
      handle_.set_position({float(x_.value), p.y});
      visible_ = false;
    }
    return;
  }
  hiding_ = false;
  // Showing fades from 0 each time. visible_ is set at once, as gui() would otherwise skip the
  // panel during the whole fade.
  alpha_.set(0);
  visible_ = true;
  x_.start(0, kHideSeconds, shell::Curve::CircOut);
  alpha_.start(1, kHideSeconds, shell::Curve::CircOut);
}

void PanelLeft::advance(double dt) {
  if (x_.running || alpha_.running) {
    // The slide decides when hiding is done; the fade starts with it and has the same length. The
    // x value is written into the handle, where offset() reads it, and y is passed through
    // unchanged.
    const bool done = x_.advance(dt);
    alpha_.advance(dt);
    handle_.set_position({float(x_.value), handle_.position().y});
    // The panel stays drawn until the slide has ended. When it slides in, hiding_ is false and
    // nothing is switched off.
    if (done && hiding_) {
      visible_ = false;
      hiding_ = false;
    }
  }
  if (check_pending_) {
    // Cleared before the work, so one request gives one check, however many times the button was
    // pressed before this frame.
    check_pending_ = false;
    core::PlayScene& scene = screen_.preview().scene();
    // The qualified name picks the function that works on a scene; the bare name would find this
    // class's own method, which takes no argument.
    editor::clean_error_event(scene);
    // Deleted events leave the selections and pending adds; the drawer sees the repairs.
    screen_.state().prune();
    // Follows prune(), so that by the time the scene is marked as edited the state has dropped the
    // deleted events.
    scene.mark_edited();
  }
  // Compares the line count every frame, which catches a change that reached the list without a
  // call to the listener.
  if (current_line.max_value != line_max()) sync_line_chooser();
}

// [SECTION] Handlers.

void PanelLeft::change_edit_line(double value) {
  screen_.change_edit_line(static_cast<int>(value));
  sync_line_chooser();
}

void PanelLeft::change_edit_event_layer(int value) { screen_.change_edit_event_layer(value); }

bool PanelLeft::layer_enabled(int i) const {
  const EditorState& st = screen_.state();
  // The current layer's button is disabled because pressing it would change nothing. The extended
  // layer needs no entry in event_layers, but an ordinary one does: a line with 2 layers enables 0
  // and 1 at most.
  if (i == st.editing_event_layer) return false;
  if (i == EditorState::extended_layer) return true;
  const core::JudgeLine* line = st.get_current_line();
  return line && i < static_cast<int>(line->event_layers.size());
}

void PanelLeft::create_new_line() {
  // A negative result means no line was made, so the scene is not marked as edited.
  if (editor::create_new_line(screen_.state()) < 0) return;
  screen_.preview().scene().mark_edited();
  sync_line_chooser();
}

void PanelLeft::change_hline_number(double value) {
  const int n = static_cast<int>(std::floor(value));
  // The state has the last word on the count. Time inputs get the new subdivision only if it
  // accepted, which keeps both on the same grid.
  if (!screen_.state().change_hline_number(n)) return;
  TimeValueInput::sub_vline_num = n;
}

void PanelLeft::change_vline_space(double value) {
  // NaN fails every comparison, so testing for <= 0 alone would let it through. A refused value
  // leaves the label and both showers as they were.
  if (!std::isfinite(value) || value <= 0) return;
  vline_space = value;
  char buf[32];
  std::snprintf(buf, sizeof buf, "时间轴间距: %.2f", value);
  vline_space_text = buf;
  // Notes and events are drawn on separate showers, which must share one spacing for equal beats
  // to line up.
  screen_.note_shower().beat_space = screen_.event_shower().beat_space = value;
}

void PanelLeft::change_vline_number(double value) {
  // Rounds down before the test, so 0.9 becomes 0 and is ignored while 3.7 gives 3 tracks.
  const int n = static_cast<int>(std::floor(value));
  if (n < 1) return;
  screen_.note_shower().vline_number = n;
}

void PanelLeft::set_time(double t) {
  // Works out the target from the field's text, the song length and t; the default t stands for
  // "use the field".
  const double target = jump_target(time_field, screen_.song_length(), t);
  // Playback stops before the clock is moved, so that it does not go on running from the new time.
  screen_.stop_playback();
  Game.current_time = target;
}

void PanelLeft::show_or_hide_line_id(int choice) { screen_.preview().line_numbers = choice == 0; }

void PanelLeft::change_song_speed(double value) {
  if (!std::isfinite(value) || value <= 0) return;
  song_speed = value;
  // The screen gets the speed as it is, with no upper limit here; the slider's range of 0.1 to 2.0
  // binds the slider and not other callers.
  screen_.set_song_speed(value);
  song_speed_text = song_speed_label(value);
}

void PanelLeft::change_game_scale(double value) {
  if (!std::isfinite(value) || value <= 0) return;
  game_scale = value;
  screen_.preview().camera_zoom = value;
  game_scale_text = game_scale_label(value);
}

void PanelLeft::change_shower_size(double value) {
  // The state checks the size, and the label follows when it is accepted.
  if (!screen_.state().change_shower_size(value)) return;
  shower_size = value;
  shower_size_text = shower_size_label(value);
}

void PanelLeft::change_bg_alpha(double value) {
  // Zero is allowed here, unlike for the speed and scale, as a fully transparent background makes
  // sense.
  if (!std::isfinite(value)) return;
  bg_alpha = value;
  bg_alpha_text = bg_alpha_label(value);
  screen_.preview().opacity = bg_opacity(value);
}

void PanelLeft::clean_error_event() {
  // The check runs next frame; a long one then starts below a visible "please wait".
  check_pending_ = true;
}

void PanelLeft::data_organize_open() {
  // The statistics are counted once, when the button is pressed; an open message does not follow
  // later edits.
  const std::string body = data_organize_text(data_organize(screen_.preview().scene()));
  shell::PopUp* p = screen_.popups().make_pop_up("tip", "数据", "", "_");
  // The text goes in after creation, and only if the pop-up is of the tip kind; the cast gives
  // null for another kind or for none.
  if (auto* tip = dynamic_cast<shell::TipPopUp*>(p)) tip->body_text = body;
}

void PanelLeft::reload_speed(int line) { screen_.state().reload_speed(line); }
core::JudgeLine* PanelLeft::get_current_line() { return screen_.state().get_current_line(); }
core::EventLayer* PanelLeft::get_current_event_layer() {
  return screen_.state().get_current_event_layer();
}
void PanelLeft::save_nvo() { screen_.save_nvo(); }
nlohmann::json PanelLeft::get_editor_data() const { return screen_.workspace().get_editor_data(); }
void PanelLeft::reset_editor() { screen_.reset_editor(); }
void PanelLeft::exit_editor() { screen_.exit_editor(); }

// [SECTION] Drawing.

void PanelLeft::gui(const play::Rect& r) {
  // Returns before begin_panel(), so no window is left without its end_panel().
  if (!visible_ || r.w <= 0 || r.h <= 0) return;
  ui::begin_panel("##panel_left", r, offset(), float(alpha_.value));
  const float w = ImGui::GetContentRegionAvail().x;
  if (ui::drag_handle("左面板拖动", handle_, w, ImGui::GetTime()))
    screen_.hold_panel(handle_, ui::drag_low(r), ui::drag_high(r));
  // Items always shown: the section tabs.
  const char* tabs[2] = {"编辑##left_tab", "工具##left_tab"};
  // The tab is applied before the body is drawn, so a press shows the new section in the same
  // frame.
  if (int t = ui::section_tabs(tabs, 2, section_, w); t >= 0) change_section(t);
  // Room for the row of draw_always(), which stands below the scrolling body and therefore stays
  // in view.
  const float foot = ui::row_height() + ImGui::GetStyle().ItemSpacing.y;
  ImGui::BeginChild("##left_body",
                    ImVec2(w, std::max(40.f, ImGui::GetContentRegionAvail().y - foot)), false,
                    ImGuiWindowFlags_NoScrollbar);
  // Measured again inside the child, whose inner width can differ from the panel's.
  const float bw = ImGui::GetContentRegionAvail().x;
  if (section_ == kEdit)
    draw_edit(bw);
  else
    draw_tool(bw);
  shell::ui::touch_scroll();
  ui::scroll_hint();
  ImGui::EndChild();
  shell::ui::record("left body");
  draw_always(w);
  ui::end_panel();
}

void PanelLeft::draw_edit(float w) {
  const float h = ui::row_height();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  EditorState& st = screen_.state();
  const float cw =
      std::max({ImGui::CalcTextSize("网格细分").x, ImGui::CalcTextSize("当前线").x}) + gap;
  // Puts a label in the left column and returns the width left for its control. It is called as an
  // argument of number_box(), so the label is drawn before the box.
  auto row = [&](const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(cw);
    return w - cw;
  };
  shell::ui::number_box("CurrentLine", current_line, row("当前线"), h);
  ImGui::TextUnformatted("事件层");
  // Four narrow buttons for the ordinary layers, a wider one for the extended layer.
  const float tight = 4 * shell::ui::scale();
  // Each ordinary button gets 17% of the width without gaps, and the extended one the remaining
  // 32%. With w = 320 and gaps of 4, that is about 52 for each of the four and 97 for the last.
  const float ord = (w - 4 * tight) * 0.17f;
  for (int i = 0; i < 5; ++i) {
    if (i) ImGui::SameLine(0, tight);
    const float lw = i == EditorState::extended_layer ? w - 4 * tight - 4 * ord : ord;
    const std::string label =
        (i == EditorState::extended_layer ? std::string("扩展") : std::to_string(i)) + "##layer";
    // Read once before the button. A press changes the current layer, and asking again at
    // EndDisabled() would break the Begin/End pair.
    const bool on = layer_enabled(i);
    const bool current = i == st.editing_event_layer;
    shell::ui::StyleColor c(ImGuiCol_Button, current ? IM_COL32(190, 160, 90, 255)
                                                     : ImGui::GetColorU32(ImGuiCol_Button));
    if (!on) ImGui::BeginDisabled();
    shell::ui::StyleVar pad(ImGuiStyleVar_FramePadding,
                            ImVec2(2 * shell::ui::scale(), ImGui::GetStyle().FramePadding.y));
    if (ImGui::Button(label.c_str(), ImVec2(lw, h))) change_edit_event_layer(i);
    if (!on) ImGui::EndDisabled();
    shell::ui::record(label.c_str());
  }
  const float half = (w - gap) / 2;
  if (ImGui::Button("新建判定线", ImVec2(half, h))) create_new_line();
  shell::ui::record("新建判定线");
  ImGui::SameLine();
  if (ImGui::Button("线管理", ImVec2(half, h))) screen_.line_manager().open();
  shell::ui::record("线管理");
  shell::ui::number_box("HLineNumber", hline_number, row("网格细分"), h);
  shell::ui::number_box("VLineNumber", vline_number, row("轨道数量"), h);
  // The slider has already written the new number into vline_space; the handler checks it, renews
  // the label and passes it to the showers.
  if (slider("##vline_space", &vline_space, 0.2, 5.0, vline_space_text, w))
    change_vline_space(vline_space);
  ImGui::TextUnformatted("跳转到(秒)");
  // The field takes what the button leaves: with w = 310 and a gap of 10, the button is 105 wide
  // and the field 195.
  const float jw = w - half * 0.7f - gap;
  shell::ui::input_text("##time_field", &time_field, nullptr, jw,
                        ImGuiInputTextFlags_CharsScientific);
  shell::ui::record("time_field");
  ImGui::SameLine();
  if (ImGui::Button("跳转", ImVec2(half * 0.7f, h))) set_time();
  shell::ui::record("跳转");
}

void PanelLeft::draw_tool(float w) {
  if (slider("##song_speed", &song_speed, 0.1, 2.0, song_speed_text, w))
    change_song_speed(song_speed);
  {
    // Beside the music speed, as that is when they matter.
    const float h = ui::row_height();
    const float half = (w - ImGui::GetStyle().ItemSpacing.x) / 2;
    // A half-width button, gold while on. It reports the press and leaves the switching to the
    // caller.
    auto toggle = [&](const char* label, bool on) {
      shell::ui::StyleColor c(
          ImGuiCol_Button, on ? IM_COL32(190, 160, 90, 255) : ImGui::GetColorU32(ImGuiCol_Button));
      const bool pressed = ImGui::Button(label, ImVec2(half, h));
      shell::ui::record(label);
      return pressed;
    };
    // The state is asked for every frame and not kept in the panel, so the button also follows a
    // change made elsewhere.
    const bool keep = audio_aids::keep_pitch_on();
    if (toggle("保持音高", keep)) set_keep_pitch(!keep);
    ImGui::SameLine();
    const bool tick = audio_aids::metronome_on();
    if (toggle("节拍器", tick)) set_metronome(!tick);
  }
  if (slider("##game_scale", &game_scale, 0.1, 3.0, game_scale_text, w))
    change_game_scale(game_scale);
  if (slider("##shower_size", &shower_size, 100, 5000, shower_size_text, w))
    change_shower_size(shower_size);
  if (slider("##bg_alpha", &bg_alpha, 0, 10, bg_alpha_text, w)) change_bg_alpha(bg_alpha);
  shell::ui::select_button("line_id", line_id, w);
  const float h = ui::row_height();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const float half = (w - gap) / 2;
  // Asks for the check, which advance() then runs.
  if (ImGui::Button("错误检查", ImVec2(half, h))) clean_error_event();
  shell::ui::record("错误检查");
  ImGui::SameLine();
  if (ImGui::Button("数据", ImVec2(half, h))) data_organize_open();
  shell::ui::record("数据");
}

void PanelLeft::draw_always(float w) {
  const float h = ui::row_height();
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  // Two gaps lie between three buttons: a width of 320 with gaps of 10 gives 100 each.
  const float third = (w - 2 * gap) / 3;
  if (ImGui::Button("保存", ImVec2(third, h))) save_nvo();
  shell::ui::record("保存");
  ImGui::SameLine();
  if (ImGui::Button("重置", ImVec2(third, h))) reset_editor();
  shell::ui::record("重置");
  ImGui::SameLine();
  if (ImGui::Button("退出", ImVec2(third, h))) exit_editor();
  shell::ui::record("退出");
}

}  // namespace editor
