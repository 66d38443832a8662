/*
 * Shows the chart's judge lines as a tree beside buttons that select, edit or delete the chosen
 * one. open() rebuilds the tree from the scene and starts the choice at the line being edited;
 * clicks in the tree then move only the model's choice. The edited line changes when a button acts
 * on that choice. Tree items are looked up by line number, so the tree must be rebuilt whenever
 * lines are added or removed.
 */
#include "editor/line_manager_view.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "editor/editor_screen.h"
#include "editor/model/property_editors.h"
#include "editor/panel_right_view.h"
#include "editor/property_panel_view.h"
#include "platform/fonts.h"
#include "shell/popup.h"
#include "shell/ui.h"

namespace editor {

namespace {

const bool kTexts = platform::fonts::add_display_text(
    "判定线管理返回选择编辑删除线确认删除线：？请先在左边选择一条线分组按键个子线条父线无");

}  // namespace

LineManagerView::LineManagerView(EditorScreen& screen) : screen_(screen) {
  (void)kTexts;
  // The right panel is looked up when this runs, not here, because the screen builds its panels in
  // its own open().
  show_line_editor = [this] {
    // The line section lives in the right panel's 编辑 tab: bring that tab forward too.
    screen_.panel_right().change_section(PanelRight::kEdit);
    screen_.panel_right().editor().model().change_section(PropertyPanelModel::line);
  };
}

LineManagerView::~LineManagerView() = default;

void LineManagerView::load_lines() {
  model_.load_lines(screen_.preview().scene().lines_list);
  // Line names are the chart's own texts: their glyphs join the atlas before they show.
  std::string names;
  for (const LineTreeItem& item : model_.tree().items) names += item.text;
  platform::fonts::request_text(names);
}

void LineManagerView::open() {
  load_lines();
  model_.choose(screen_.state().editing_line);
  shell::CustomScene::open();
}

void LineManagerView::select_line() {
  if (!model_.chosen()) return;
  screen_.change_edit_line(model_.select_line_id);
  close();
}

void LineManagerView::edit_line() {
  if (!model_.chosen()) return;
  // Selecting comes first so the line editor opens on the chosen line. It also closes this view,
  // which would otherwise cover the panel.
  select_line();
  if (show_line_editor) show_line_editor();
}

void LineManagerView::delect_line() {
  if (!model_.chosen()) return;
  // Copied now and captured by value, so the confirmation deletes the line its text named even if
  // the choice has moved since.
  const int id = model_.select_line_id;
  shell::PopUp* p = screen_.popups().make_pop_up("tip", model_.delete_title());
  auto* tip = dynamic_cast<shell::TipPopUp*>(p);
  if (!tip) return;
  tip->body_text = model_.delete_body();
  tip->ok_button.push_back([this, id] {
    screen_.state().delect_line(id);
    // The tree must be rebuilt before it is drawn again, and the choice dropped, since the old
    // number may now belong to another line or to none.
    load_lines();
    model_.clear_choice();
  });
}

void LineManagerView::tree_item(int id, int depth) {
  const LineTreeItem& item = model_.tree().items[static_cast<std::size_t>(id)];
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_DefaultOpen |
                             ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_FramePadding;
  // ImGui treats a leaf as open, so the TreePop() below runs for leaves too.
  if (item.children.empty()) flags |= ImGuiTreeNodeFlags_Leaf;
  if (model_.select_line_id == id) flags |= ImGuiTreeNodeFlags_Selected;
  // A chain deeper than the panel is wide stops indenting, so every name stays readable.
  const bool indent = depth < 12;
  // Zero means ImGui's standard indent, the same step an open parent added. Depth 11 sits 11 steps
  // in; depth 12 arrives at 12 and is moved back to 11, and so is each deeper level. The matching
  // Indent() at the end restores the position for the siblings.
  if (!indent) ImGui::Unindent(0.0f);
  const bool open = ImGui::TreeNodeEx(reinterpret_cast<void*>(static_cast<intptr_t>(id + 1)), flags,
                                      "%s", item.text.c_str());
  shell::ui::record(item.text.c_str());
  // A click on the arrow only folds or unfolds the branch and leaves the choice alone.
  if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) model_.select(item.text);
  if (open) {
    for (int child : item.children) tree_item(child, depth + 1);
    ImGui::TreePop();
  }
  if (!indent) ImGui::Indent(0.0f);
}

void LineManagerView::gui() {
  // Runs before the visibility check, so the scene's state also advances on frames where nothing
  // is drawn.
  advance(ImGui::GetIO().DeltaTime);
  if (!visible()) return;
  const float s = shell::ui::scale();
  ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(x() * s, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::SetNextWindowBgAlpha(0.96f);
  shell::ui::StyleVar alpha(ImGuiStyleVar_Alpha, std::max(0.f, opacity()));
  ImGui::Begin(
      "##line_manager", nullptr,
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  if (shell::ui::button("返回", 200 * s)) close();
  ImGui::SameLine();
  {
    shell::ui::TextScale big(1.6f);
    ImGui::TextUnformatted(model_.title.empty() ? "判定线管理" : model_.title.c_str());
  }
  // At scale 1, 1000 pixels of room give the buttons 300 and 1280 give them 320, the cap. The tree
  // takes the rest less one item spacing.
  const float buttons_w = std::min(320 * s, ImGui::GetContentRegionAvail().x * 0.3f);
  const float tree_w =
      ImGui::GetContentRegionAvail().x - buttons_w - ImGui::GetStyle().ItemSpacing.x;
  ImGui::BeginChild("tree", ImVec2(tree_w, 0), true);
  for (int root : model_.tree().roots) tree_item(root, 0);
  shell::ui::touch_scroll();
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("buttons", ImVec2(0, 0), false);
  {
    // Dimming changes only the look; the three actions themselves return early when nothing is
    // chosen.
    shell::ui::Alpha dim(model_.chosen() ? 1.f : 0.4f);
    if (shell::ui::button("选择", -1)) select_line();
    if (shell::ui::button("编辑", -1)) edit_line();
    if (shell::ui::button("删除", -1)) delect_line();
  }
  // The details need a further check against the scene's current line count, because the choice
  // was made on a tree built earlier.
  if (!model_.chosen()) {
    shell::ui::text_wrapped("请先在左边选择一条线");
  } else if (const auto& lines = screen_.preview().scene().lines_list;
             model_.select_line_id < static_cast<int>(lines.size())) {
    // What the buttons act on, at a glance.
    const core::JudgeLine& l = *lines[static_cast<std::size_t>(model_.select_line_id)];
    const LineTreeItem& item = model_.tree().items[static_cast<std::size_t>(l.id)];
    shell::ui::StyleColor c(ImGuiCol_Text, IM_COL32(200, 200, 210, 255));
    shell::ui::text_wrapped("分组：" + l.group);
    shell::ui::text_wrapped("按键：" + std::to_string(l.notes.size()) + " 个");
    shell::ui::text_wrapped("子线：" + std::to_string(item.children.size()) + " 条");
    shell::ui::text_wrapped("父线：" +
                            (l.father < 0 ? std::string("无") : std::to_string(l.father)));
  }
  ImGui::EndChild();
  ImGui::End();
}

}  // namespace editor
