/*
 * Shows either the property panel or the batch copy view below a drag handle and two tabs, and
 * draws just the chosen one. The batch copy targets are rebuilt when its tab is chosen and
 * whenever the scene reports a line change, so the view does not offer lines that are gone. The
 * view works on the batch object, which is therefore built before it and destroyed after it.
 */
#include "editor/panel_right_view.h"

#include <imgui.h>

#include <algorithm>

#include "core/play_scene.h"
#include "editor/batch_copy_view.h"
#include "editor/editor_screen.h"
#include "editor/model/batch_copy.h"
#include "editor/panel_frame.h"
#include "editor/property_panel_view.h"
#include "platform/fonts.h"
#include "shell/ui.h"

namespace editor {

namespace {
const bool kTexts = platform::fonts::add_display_text("编辑批量复制右面板拖动");
}

PanelRight::PanelRight(EditorScreen& screen)
    : screen_(screen),
      editor_(std::make_unique<PropertyPanel>(screen)),
      batch_(std::make_unique<BatchCopy>(screen.state())),
      batch_view_(std::make_unique<ui::BatchCopyView>(*batch_)) {
  (void)kTexts;
  // A deleted line shows as lost at once, not only when the section is shown again.
  line_listener_ = screen_.preview().scene().add_line_listener(
      [this](const core::LineChange&) { batch_view_->reload_targets(); });
}

// Runs before the members are destroyed, so the listener is gone while batch_view_ still exists.
PanelRight::~PanelRight() { screen_.preview().scene().remove_line_listener(line_listener_); }

void PanelRight::change_section(int tab) {
  // An out-of-range tab falls to the nearest one: 5 becomes kMultiple.
  section_ = std::clamp(tab, kEdit, kMultiple);
  if (section_ == kMultiple) batch_view_->reload_targets();
}

void PanelRight::reset_pos() { handle_.set_position(handle_.default_position()); }

void PanelRight::gui(const play::Rect& r) {
  // An empty rectangle returns before any window is opened, which keeps begin and end paired.
  if (r.w <= 0 || r.h <= 0) return;
  ui::begin_panel("##panel_right", r, offset(), 1.f);
  const float w = ImGui::GetContentRegionAvail().x;
  if (ui::drag_handle("右面板拖动", handle_, w, ImGui::GetTime()))
    screen_.hold_panel(handle_, ui::drag_low(r), ui::drag_high(r));
  const char* tabs[2] = {"编辑##right_tab", "批量复制##right_tab"};
  if (int t = ui::section_tabs(tabs, 2, section_, w); t >= 0) change_section(t);
  // Takes all the height left, with a floor of 40, as no row stands below it.
  ImGui::BeginChild("##right_body", ImVec2(w, std::max(40.f, ImGui::GetContentRegionAvail().y)),
                    false, ImGuiWindowFlags_NoScrollbar);
  if (section_ == kEdit)
    editor_->gui();
  else
    batch_view_->draw("Multiple", ImGui::GetContentRegionAvail().x);
  shell::ui::touch_scroll();
  ui::scroll_hint();
  ImGui::EndChild();
  shell::ui::record("right body");
  ui::end_panel();
}

}  // namespace editor
