/*
 * Shows the tempo input row and one card per tempo entry in the current ImGui window, and passes
 * every action on to the TempoEditor model. Typing flows from the widgets into the model's inputs
 * through callbacks; editing a card flows the other way, from the model back into the widgets.
 * Card buttons are only noted while the list is drawn and carried out after it, because the list
 * belongs to the model and changes under them.
 */
#include "editor/tempo_editor_view.h"

#include <imgui.h>

#include <string>

#include "editor/commit_text_view.h"
#include "editor/editor_screen.h"
#include "platform/fonts.h"
#include "shell/ui.h"
#include "shell/widgets_draw.h"

namespace editor {

namespace {

const bool kTexts = platform::fonts::add_display_text(
    "BPM值: 开始点: 添加或替换删除编辑开始拍BPM变化，同一拍上的会被替换");

}  // namespace

TempoEditorView::TempoEditorView(EditorScreen& screen)
    : screen_(screen), model_(screen.preview().scene()) {
  (void)kTexts;
  bpm_.min_value = 0;
  bpm_.max_value = 100000;
  bpm_.value_changed = [this](double v) { model_.input_bpm = v; };
  bpm_.show_value(model_.input_bpm);
  // One time only: the start of the entry.
  start_.set_single_time_mode(true);
  start_.set_time(model_.input_start, model_.input_start);
  start_.changed = [this] { model_.input_start = start_.start_time(); };
  model_.load_data();
}

TempoEditorView::~TempoEditorView() = default;

// Reads both widgets again instead of relying on their callbacks, so a caller may fill them from
// code and then call this, as take_found_tempo does.
bool TempoEditorView::add_new_bpm() {
  model_.input_bpm = bpm_.box_value();
  model_.input_start = start_.start_time();
  return model_.add_new_bpm();
}

bool TempoEditorView::remove(int id) { return model_.remove(id); }

// The model loads the entry into its inputs first; only then can the widgets be refreshed from it.
// The scroll waits for the next gui(), where the panel's window is current.
void TempoEditorView::edit(int id) {
  model_.edit(id);
  bpm_.show_value(model_.input_bpm);
  start_.set_time(model_.input_start, model_.input_start);
  scroll_to_top_ = true;
}

void TempoEditorView::gui() {
  if (scroll_to_top_) {
    ImGui::SetScrollY(0);
    scroll_to_top_ = false;
  }
  const float w = ImGui::GetContentRegionAvail().x;
  {
    // The input row stays whatever happens to the cards below it.
    shell::ui::Id row("DONOTDELECTME");
    ui::caption("BPM值");
    shell::ui::number_box("bpm", bpm_, w);
    ui::caption("开始拍");
    start_view_.draw("bpm_start", w);
    if (shell::ui::button("添加或替换", w)) add_new_bpm();
    {
      shell::ui::StyleColor c(ImGuiCol_Text, IM_COL32(170, 170, 180, 255));
      shell::ui::text_wrapped("同一拍上的BPM变化会被替换");
    }
    // 检测BPM and tap tempo: what they find is only offered.
    screen_.tempo_finder().gui(w);
  }
  ImGui::Separator();
  const auto& cards = model_.cards();
  // Removing a card rebuilds the list: act after drawing it.
  int remove_id = -1, edit_id = -1;
  const ImGuiStyle& st = ImGui::GetStyle();
  // Two text lines, one button row, the padding above and below, and one gap. The clipper places
  // cards by this height plus a gap, so a card with more content needs a larger sum here.
  const float h = ImGui::GetTextLineHeightWithSpacing() * 2 + shell::ui::button_height() +
                  st.WindowPadding.y * 2 + st.ItemSpacing.y;
  shell::ui::StyleColor bg(ImGuiCol_ChildBg, IM_COL32(40, 46, 62, 255));
  // Only the cards in view are drawn: an imported chart may carry hundreds of tempo changes.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(cards.size()), h + st.ItemSpacing.y);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const BpmCard& card = cards[static_cast<std::size_t>(i)];
      // Scopes the child window's name by entry; otherwise every card would share the name "card".
      shell::ui::Id id(card.id);
      ImGui::BeginChild("card", ImVec2(w, h), true, ImGuiWindowFlags_NoScrollbar);
      ImGui::TextUnformatted(card.bpm_label().c_str());
      ImGui::TextUnformatted(card.start_label().c_str());
      const float inner = (ImGui::GetContentRegionAvail().x - st.ItemSpacing.x) / 2;
      const std::string del = "删除##bpm" + std::to_string(card.id);
      const std::string ed = "编辑##bpm" + std::to_string(card.id);
      if (shell::ui::button(del.c_str(), inner)) remove_id = card.id;
      ImGui::SameLine();
      if (shell::ui::button(ed.c_str(), inner)) edit_id = card.id;
      ImGui::EndChild();
    }
  }
  // Ids from 0 up count as real entries; -1 means no button was pressed this frame.
  if (remove_id >= 0) remove(remove_id);
  if (edit_id >= 0) edit(edit_id);
}

}  // namespace editor
