/*
 * Draws the editor's bottom bar and turns its presses into calls on the screen and the editor
 * state. A press on a choice button runs its changed callback, which leads to a change_ handler;
 * the handler updates the icon or the model and puts the button in step through quiet_set. The
 * syncing_ flag breaks the loop this would otherwise make, since the callbacks do nothing while it
 * is set. gui() runs once a frame: it first takes the edit mode from the state, then lays the
 * controls out from left to right, wrapping where needed, and finally notes the height used.
 */
#include "editor/panel_bottom_view.h"

#include <imgui.h>

#include <algorithm>

#include "editor/batch_copy_view.h"
#include "editor/editor_screen.h"
#include "editor/model/panel_left.h"
#include "editor/model/undo_redo.h"
#include "editor/panel_frame.h"
#include "editor/panel_left_view.h"
#include "editor/waveform_view.h"
#include "platform/fonts.h"
#include "shell/ui.h"

namespace editor {

namespace {

// Runs as a static initialiser, handing the bar's text to the fonts once; the constructor names
// the variable just to mark it as used.
const bool kTexts = platform::fonts::add_display_text(
    "播放暂停添加删除选择单选多选隐藏左面板显示左面板清除选择撤销重做两条时间轴音符轴事件轴"
    "TapHoldFlickDrag音符轴背后的歌曲：波形、频谱或无（W键）");

// Both arrays are indexed by the state's adding_note_type minus one, so their order must stay in
// step.
const char* const kNoteTypes[4] = {"Tap", "Hold", "Flick", "Drag"};
const char* const kNoteIcons[4] = {
    "assets/images/ui/editor/click.png", "assets/images/ui/editor/hold.png",
    "assets/images/ui/editor/flick.png", "assets/images/ui/editor/drag.png"};

// Sets a choice from the model without running its handler again.
void quiet_set(shell::SelectButton& b, int v, bool& syncing) {
  // The early return also keeps the flag untouched when there is nothing to change. Otherwise
  // syncing must be true around the call, because the button's changed callback tests it.
  if (b.current_select() == v) return;
  syncing = true;
  b.set_current_select(v);
  syncing = false;
}

// An icon button when the picture is there, a text button otherwise; the caption names it for
// scripts either way.
bool icon_button(const char* caption, const std::string& icon, float w, float h) {
  const shell::Texture t = editor_icon(icon);
  bool pressed;
  if (t) {
    // The picture buttons share the label "##icon", so the caption is pushed to give each its own
    // ID.
    ImGui::PushID(caption);
    const float pad = ImGui::GetStyle().FramePadding.y * 0.5f;
    const float ih = h - 2 * pad;
    const float iw =
        t.height > 0 ? std::min(w - 2 * pad, ih * float(t.width) / float(t.height)) : ih;
    // Read before the button is placed, because ImGui moves the cursor on afterwards. With w 75, h
    // 48 and pad 4, a square picture is drawn 40 by 40, starting 17.5 from the left.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    pressed = ImGui::Button("##icon", ImVec2(w, h));
    ImGui::GetWindowDrawList()->AddImage(t.id, ImVec2(a.x + (w - iw) / 2, a.y + pad),
                                         ImVec2(a.x + (w + iw) / 2, a.y + pad + ih));
    ImGui::PopID();
  } else {
    pressed = ImGui::Button(caption, ImVec2(w, h));
  }
  shell::ui::record(caption);
  return pressed;
}

}  // namespace

PanelBottom::PanelBottom(EditorScreen& screen) : screen_(screen) {
  (void)kTexts;
  edit_thing.selections = {"两条时间轴", "音符轴", "事件轴"};
  edit_thing.changed = [this](int v) {
    if (!syncing_) change_edit_thing(v);
  };
  edit_mode.selections = {"添加", "删除", "选择"};
  edit_mode.changed = [this](int v) {
    if (!syncing_) change_edit_mode(v);
  };
  select_type.selections = {"单选", "多选"};
  select_type.changed = [this](int v) {
    if (!syncing_) change_select_type(v);
  };
  // The first selections are set with the callbacks muted, so building the bar does not call back
  // into the screen or the state. The handlers that normally choose the icons are skipped too,
  // hence the two assignments after it.
  syncing_ = true;
  edit_thing.set_current_select(0);
  edit_mode.set_current_select(static_cast<int>(screen_.state().mode));
  select_type.set_current_select(0);
  syncing_ = false;
  edit_thing_icon = timelines_shown(0).icon;
  select_type_icon = editor::select_type_icon(0);
}

PanelBottom::~PanelBottom() = default;

// [SECTION] Handlers.

bool PanelBottom::pause_pressed() const { return screen_.playing(); }

std::string PanelBottom::play_icon() const { return editor::play_icon(pause_pressed()); }

// No play state is kept here: pause_pressed() asks the screen, so the icon and caption also follow
// changes made elsewhere.
void PanelBottom::change_state(bool toggled_on) { screen_.set_playing(toggled_on); }

// The list counts from 0 and the state from 1: index 2 stores 3, and an index of 9 is clamped and
// stores 4.
void PanelBottom::change_adding_type(int index) {
  screen_.state().change_adding_type(std::clamp(index, 0, 3) + 1);
}

// Works for a press and for a direct call alike; in the second case quiet_set brings the button to
// the new choice.
void PanelBottom::change_edit_thing(int choice) {
  const TimelinesShown s = timelines_shown(choice);
  edit_thing_icon = s.icon;
  quiet_set(edit_thing, choice, syncing_);
  screen_.show_timelines(s.notes, s.events);
}

void PanelBottom::change_edit_mode(int choice) {
  // The order matches edit_mode.selections. The constructor and sync_mode() cast the mode straight
  // to an index, so the enum's values must follow the same order.
  static constexpr EditMode modes[3] = {EditMode::add, EditMode::remove, EditMode::select};
  const int c = std::clamp(choice, 0, 2);
  quiet_set(edit_mode, c, syncing_);
  screen_.state().change_edit_mode(modes[c]);
}

void PanelBottom::change_select_type(int choice) {
  select_type_icon = editor::select_type_icon(choice);
  quiet_set(select_type, choice, syncing_);
}

void PanelBottom::hide_left(bool toggled_on) {
  left_hidden_ = toggled_on;
  screen_.panel_left().hide(toggled_on);
}

void PanelBottom::clear_selection() {
  screen_.state().clear_note_selection();
  screen_.state().clear_event_selection();
}

// The mode can change without this bar, so the button is refreshed from the state; doing it
// quietly avoids writing the same mode back.
void PanelBottom::sync_mode() {
  quiet_set(edit_mode, static_cast<int>(screen_.state().mode), syncing_);
}

// [SECTION] Drawing.

void PanelBottom::gui(const play::Rect& r) {
  sync_mode();
  const float s = shell::ui::scale();
  ImGui::SetNextWindowPos(ImVec2(float(r.x), float(r.y)));
  // A height of 0 lets ImGui fit the window to its rows; r.h is not used.
  ImGui::SetNextWindowSize(ImVec2(float(r.w), 0));
  ImGui::SetNextWindowBgAlpha(0.86f);
  ImGui::Begin("##panel_bottom", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
                   ImGuiWindowFlags_AlwaysAutoResize);
  const float h = ui::row_height();
  const float right = ImGui::GetWindowPos().x + float(r.w) - ImGui::GetStyle().WindowPadding.x;
  bool first = true;
  // Controls flow onto another row on a narrow window.
  auto place = [&](float w) {
    // SameLine comes first so that the cursor shows where the control would start. With right at
    // 800, a start at 720 and a width of 100, it would end at 820, so NewLine moves it down. The
    // width passed in must be the one then drawn.
    if (!first) {
      ImGui::SameLine();
      if (ImGui::GetCursorScreenPos().x + w > right) ImGui::NewLine();
    }
    first = false;
  };
  auto text_w = [&](const char* t) { return ImGui::CalcTextSize(t, nullptr, true).x + 28 * s; };
  auto button = [&](const char* label, bool on = false) {
    // The colour holds until c leaves scope, so it has to be declared before the button and
    // outlive it.
    shell::ui::StyleColor c(ImGuiCol_Button,
                            on ? IM_COL32(190, 160, 90, 255) : ImGui::GetColorU32(ImGuiCol_Button));
    const float w = text_w(label);
    place(w);
    const bool pressed = ImGui::Button(label, ImVec2(w, h));
    shell::ui::record(label);
    return pressed;
  };
  const float icon_w = std::min(75.f * s, h * 1.6f);

  place(icon_w);
  if (icon_button(pause_pressed() ? "暂停" : "播放", play_icon(), icon_w, h))
    change_state(!pause_pressed());

  // Note type: a drop-down of the four kinds with their icons.
  {
    const int type = std::clamp(screen_.state().adding_note_type, 1, 4) - 1;
    const float w = text_w("Flick") + icon_w + h * 0.5f;
    place(w);
    ImGui::SetNextItemWidth(w);
    const shell::Texture current = editor_icon(kNoteIcons[type]);
    if (ImGui::BeginCombo("##note_type", kNoteTypes[type], ImGuiComboFlags_HeightLargest)) {
      for (int i = 0; i < 4; ++i) {
        ImGui::PushID(i);
        const shell::Texture t = editor_icon(kNoteIcons[i]);
        if (shell::ui::selectable(kNoteTypes[i], i == type, w)) change_adding_type(i);
        if (t) {
          // The rectangle belongs to the row just drawn, so it must be read before another item is
          // added. A row 50 high gets a picture 30 high, set against the right edge.
          const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
          const float ih = (b.y - a.y) * 0.6f;
          const float iw = std::min(75.f * s, t.height > 0 ? ih * t.width / t.height : ih);
          ImGui::GetWindowDrawList()->AddImage(t.id, ImVec2(b.x - iw - 8 * s, (a.y + b.y - ih) / 2),
                                               ImVec2(b.x - 8 * s, (a.y + b.y + ih) / 2));
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    shell::ui::record("note_type");
    if (current) {
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      const float ih = (b.y - a.y) * 0.5f;
      const float iw =
          std::min(icon_w * 0.8f, current.height > 0 ? ih * current.width / current.height : ih);
      const float x = a.x + text_w("Flick") - 8 * s;
      ImGui::GetWindowDrawList()->AddImage(current.id, ImVec2(x, (a.y + b.y - ih) / 2),
                                           ImVec2(x + iw, (a.y + b.y + ih) / 2));
    }
  }

  place(icon_w);
  if (icon_button("edit_thing", edit_thing_icon, icon_w, h)) edit_thing.press();
  // IsItemHovered speaks of the last item, so the tooltip must directly follow its button.
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", edit_thing.current_select_string().c_str());

  // Edit mode: one cycling button, add, remove, select.
  {
    // The three captions have two characters each, so one width serves them all and the bar keeps
    // still as the mode cycles.
    const float w = text_w("选择");
    place(w);
    shell::ui::StyleColor c(ImGuiCol_Button, IM_COL32(190, 160, 90, 255));
    if (ImGui::Button((edit_mode.current_select_string() + "##edit_mode").c_str(), ImVec2(w, h)))
      edit_mode.press();
    shell::ui::record("edit_mode");
  }

  place(icon_w);
  if (icon_button("select_type", select_type_icon, icon_w, h)) select_type.press();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", select_type.current_select_string().c_str());

  // What stands behind the note timeline: a small wave mark and the current choice, one width
  // for all three so the bar does not shift as it cycles.
  {
    // Taken once before the button, so a press changes the colour and label from the next frame
    // on.
    const SongView view = audio_aids::song_view();
    const float mark = h * 0.5f;
    const float w = text_w("频谱") + mark;
    place(w);
    shell::ui::StyleColor c(ImGuiCol_Button, view != SongView::off
                                                 ? IM_COL32(70, 110, 150, 255)
                                                 : ImGui::GetColorU32(ImGuiCol_Button));
    const ImVec2 a = ImGui::GetCursorScreenPos();
    if (ImGui::Button("##song_view", ImVec2(w, h))) cycle_song_view();
    shell::ui::record("song_view");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("音符轴背后的歌曲：波形、频谱或无（W键）");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 ink = ImGui::GetColorU32(ImGuiCol_Text);
    const char* label = song_view_label(view);
    const ImVec2 ts = ImGui::CalcTextSize(label);
    // Centres the mark, a gap of 4 and the label as one group. At scale 1 with w 76, a mark of 20
    // and a label 28 wide, x0 lies 12 from the left and 12 remain on the right.
    const float x0 = a.x + (w - mark - ts.x - 4 * s) / 2, cy = a.y + h / 2;
    static constexpr float kBars[5] = {0.35f, 0.8f, 1.f, 0.55f, 0.25f};
    for (int i = 0; i < 5; ++i) {
      // Each bar stands in the middle of its fifth of the mark: for a mark of 20 at 2, 6, 10, 14
      // and 18, the first reaching 3.5 up and down.
      const float x = x0 + mark * (i + 0.5f) / 5, half = mark * 0.5f * kBars[i];
      dl->AddLine(ImVec2(x, cy - half), ImVec2(x, cy + half), ink, std::max(1.f, 1.5f * s));
    }
    dl->AddText(ImVec2(x0 + mark + 4 * s, cy - ts.y / 2), ink, label);
  }
  // The caption names what a press will do, while the gold colour shows that the panel is hidden
  // now.
  if (button(left_hidden_ ? "显示左面板" : "隐藏左面板", left_hidden_)) hide_left(!left_hidden_);
  if (button("清除选择")) clear_selection();
  {
    ClipBoardManager& clip = screen_.clipboard();
    const float w = text_w(clip.paste_select_time() ? "确认粘贴" : "复制");
    // Room is asked for both buttons and the space between them, so the pair wraps together.
    place(2 * w + ImGui::GetStyle().ItemSpacing.x);
    editor::ui::clipboard_buttons(clip, w, h);
  }
  {
    // The leading :: picks the global object; inside this namespace the bare name is the class.
    // Alpha just dims the button, and a press still reaches the screen.
    shell::ui::Alpha a(::UndoRedoManager.has_undo() ? 1.f : 0.4f);
    if (button("撤销")) screen_.undo();
  }
  {
    shell::ui::Alpha a(::UndoRedoManager.has_redo() ? 1.f : 0.4f);
    if (button("重做")) screen_.redo();
  }
  // Must be read before End, while this window is current. ImGui fits the window from the previous
  // frame's contents, so a new row shows in height() a frame late.
  height_ = ImGui::GetWindowSize().y;
  ImGui::End();
}

}  // namespace editor
