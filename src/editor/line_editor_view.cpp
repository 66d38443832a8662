/*
 * Shows the edited judge line's properties and writes changes back through the model. Each frame
 * gui() first calls sync(), which notices a change of line, hands over unfinished text and points
 * the model at the new line. The widgets then draw from that line, and their edits go through the
 * commit methods. The model's line pointer is a raw one, kept valid by the shared pointer in
 * shown_, so the two must change together.
 */
#include "editor/line_editor_view.h"

#include <imgui.h>

#include "editor/editor_screen.h"
#include "platform/fonts.h"
#include "shell/ui.h"
#include "shell/widgets_draw.h"

namespace editor {

namespace {

const bool kTexts = platform::fonts::add_display_text(
    "判定线分组名称图片父线编号（-1为无）覆盖开关绘制顺序绑定界面元素没有选中的判定线：");

}  // namespace

LineEditorView::LineEditorView(EditorScreen& screen)
    : screen_(screen), model_(screen.preview().scene()) {
  (void)kTexts;
  model_.texture_changed = [this](core::JudgeLine&) { screen_.preview().reload_line_pictures(); };
  // Any negative number means no parent, and a number past the last line is refused with its
  // message, so the box itself limits nothing that matters.
  father_.integer_mode = true;
  father_.min_value = -1e6;
  father_.max_value = 1e6;
  father_.value_changed = [this](double v) { commit_father(v); };
  order_.integer_mode = true;
  order_.min_value = -1e6;
  order_.max_value = 1e6;
  order_.value_changed = [this](double v) { commit_order(v); };
  sync();
}

LineEditorView::~LineEditorView() = default;

// Order matters on a change of line. The commits write to whatever line the model holds, so they
// must run before load_data() moves it, and shown_ keeps the old line alive until then, even if it
// was deleted. take() comes first in each condition so that leftover text is drained even when no
// line was shown. Text equal to the line's own is not committed, which avoids an edit that changes
// nothing.
void LineEditorView::sync() {
  core::JudgeLinePtr line = screen_.state().current_line_ptr();
  if (line != shown_) {
    // Text typed for the line shown so far goes to that line, not to the next one.
    std::string text;
    if (group_.take(&text) && shown_ && text != shown_->group) commit_group(text);
    if (name_.take(&text) && shown_ && text != shown_->line_name) commit_name(text);
    if (texture_.take(&text) && shown_ && text != shown_->line_texture) commit_texture(text);
    shown_ = line;
    model_.load_data(line.get());
    if (line) platform::fonts::request_text(line->group + line->line_name + line->line_texture);
  }
  show_fields();
}

void LineEditorView::show_fields() {
  // Without a line the boxes fall back to -1 (no parent) and order 0.
  const core::JudgeLine* l = model_.editing_line;
  // Shown from the line every frame: a deletion renumbers parents under the editor.
  const double father = l ? l->father : -1, order = l ? l->z_order : 0;
  if (father_.value() != father) father_.show_value(father);
  if (order_.value() != order) order_.show_value(order);
}

void LineEditorView::commit_group(const std::string& text) { model_.set_group(text); }
void LineEditorView::commit_name(const std::string& text) { model_.set_line_name(text); }
void LineEditorView::commit_texture(const std::string& text) { model_.set_line_texture(text); }

void LineEditorView::commit_father(double value) {
  // The box already holds the typed number, so it is set from the line again afterwards. With
  // parent 2 in a chart of 10 lines, typing 99 is refused and the box returns to 2.
  model_.set_father(value);
  show_fields();
}

void LineEditorView::commit_cover(int index) { model_.set_cover(index); }

void LineEditorView::commit_order(double value) {
  model_.set_z_order(value);
  show_fields();
}

void LineEditorView::commit_attach(int index) { model_.set_ui_link(index); }

void LineEditorView::gui() {
  sync();
  // Read after sync(), which may have just replaced the line.
  const core::JudgeLine* l = model_.editing_line;
  if (!l) {
    ImGui::TextUnformatted("没有选中的判定线");
    return;
  }
  const float w = ImGui::GetContentRegionAvail().x;
  shell::ui::Id scope("line_editor");
  // Fields of another line are other fields: a number half-typed for one never lands on the next.
  ImGui::PushID(l);
  ImGui::Text("判定线 %d", l->id);

  // Shared by the three text fields: each commits its result before the next one draws.
  std::string text;
  ui::caption("分组");
  if (group_.draw("##group", l->group, &text, w)) commit_group(text);
  ui::caption("名称");
  if (name_.draw("##line_name", l->line_name, &text, w)) commit_name(text);
  ui::caption("图片");
  if (texture_.draw("##line_texture", l->line_texture, &text, w)) commit_texture(text);

  ui::caption("父线编号（-1为无）");
  shell::ui::number_box("father", father_, w);
  ui::caption("绘制顺序");
  shell::ui::number_box("order", order_, w);

  ui::caption("覆盖");
  // Index 0 means on and 1 means off, so the button below sends 1 when cover is on.
  const int cover = model_.cover_index();
  {
    // When cover is off this pushes the colour already in use, so the button looks normal and one
    // scope serves both states.
    shell::ui::StyleColor on(ImGuiCol_Button, cover == 0 ? IM_COL32(190, 160, 90, 255)
                                                         : ImGui::GetColorU32(ImGuiCol_Button));
    if (shell::ui::button(cover == 0 ? "开##cover" : "关##cover", w))
      commit_cover(cover == 0 ? 1 : 0);
  }

  ui::caption("绑定界面元素");
  const auto& items = LineEditor::attach_ui_items();
  // Used directly as an index into items, so it must be a valid position even when nothing is
  // attached.
  const int current = model_.attach_ui_index();
  ImGui::SetNextItemWidth(w);
  if (ImGui::BeginCombo("##attach_ui", items[current].c_str())) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
      if (shell::ui::selectable(items[i].c_str(), i == current, w)) commit_attach(i);
    ImGui::EndCombo();
  }
  shell::ui::record("attach_ui");
  ImGui::PopID();
}

}  // namespace editor
