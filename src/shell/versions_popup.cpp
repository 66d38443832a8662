/*
 * Builds the list of restorable copies of a chart and asks about unsaved edits before the editor
 * opens. load() turns recovery copies and then saved versions into rows; draw_body() shows them
 * and hands the pressed index to restore(), which picks the core call by the row's id, reloads the
 * list and runs the restored callback. offer_recovery() works without that list: it sets up a tip
 * pop-up whose button callbacks apply or discard the copy and then open the editor.
 */
#include "shell/versions_popup.h"

#include <imgui.h>

#include <cstdio>

#include "core/messages.h"
#include "shell/ui.h"

namespace shell {

namespace {

std::string size_text(std::uint64_t bytes) {
  char buf[32];
  // The unit changes at 1048576 bytes: 1572864 gives "1.5 MB", while 512 gives "0.5 KB".
  if (bytes >= (1u << 20))
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / (1u << 20));
  else
    std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(bytes) / 1024);
  return buf;
}

// A copy with a problem gets no count of changed lines; its problem text is shown under the label
// instead.
std::string recovery_label(const core::RecoveryInfo& r) {
  std::string what = r.which == core::kRecoveryFile ? "未保存的修改" : "放到一边的未保存修改";
  std::string when = r.written.empty() ? "" : "  " + r.written;
  if (!r.problem.empty()) return what + when;
  return what + when + "  （" + std::to_string(r.changed) + " 条线有改动）";
}

}  // namespace

void VersionsPopUp::load(const std::string& chart_folder) {
  folder_ = chart_folder;
  rows_.clear();
  for (const auto& r : core::list_recovery(chart_folder))
    rows_.push_back(
        {recovery_label(r), r.problem, r.which == core::kRecoveryFile ? "recovery" : "discarded"});
  for (const auto& v : core::list_versions(chart_folder))
    rows_.push_back({v.time + "  " + size_text(v.size), v.problem, v.id});
}

bool VersionsPopUp::restore(std::size_t i) {
  if (i >= rows_.size()) return false;
  // Copied, because load() below clears and refills rows_.
  const Row row = rows_[i];
  core::LoadResult r;
  if (row.id == "recovery")
    r = core::apply_recovery(folder_, core::kRecoveryFile);
  else if (row.id == "discarded")
    r = core::apply_recovery(folder_, core::kDiscardedFile);
  else
    r = core::restore_version(folder_, row.id);
  if (!r) {
    DebugLayer.add_text(r.error, "error");
    return false;
  }
  DebugLayer.add_text("已恢复：" + row.label + "。恢复前的文件已存为历史版本");
  // The list is rebuilt before the callback runs, so rows() is already current when restored()
  // reads it.
  load(folder_);
  if (restored) restored();
  return true;
}

void VersionsPopUp::draw_body(float width) {
  const float s = ui::scale();
  if (rows_.empty()) {
    ui::text_wrapped(
        "这个谱面还没有历史版本。每次保存都会把保存前的文件留作一个版本（最多 10 个）。");
    return;
  }
  ImGui::BeginChild("versions", ImVec2(width, body_height() * s), false);
  const float bw = 150 * s;
  // rows_.size() stands for "nothing pressed". The restore waits until the loop and the child
  // window have ended, since it rebuilds the rows being walked here.
  std::size_t pressed = rows_.size();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    ui::Id id(static_cast<int>(i));
    const Row& row = rows_[i];
    float text_w = ImGui::GetContentRegionAvail().x - bw - ImGui::GetStyle().ItemSpacing.x;
    ImGui::BeginGroup();
    ImGui::TextUnformatted(ui::wrap(row.label, text_w).c_str());
    if (!row.problem.empty()) ui::text_colored(0xff4500, ui::wrap(row.problem, text_w));
    ImGui::EndGroup();
    // A row with a problem shows the reason in place of a restore button.
    if (row.problem.empty()) {
      ImGui::SameLine(ImGui::GetContentRegionMax().x - bw);
      if (ui::button("恢复", bw)) pressed = i;
    }
    ImGui::Separator();
  }
  ui::touch_scroll();
  ImGui::EndChild();
  if (pressed < rows_.size()) restore(pressed);
}

bool offer_recovery(PopUpHost& popups, const std::string& chart_folder,
                    std::function<void()> open_editor) {
  if (!core::has_pending_recovery(chart_folder)) return false;
  auto list = core::list_recovery(chart_folder);
  // Only a recovery file at the front of the list leads to a question; a list that starts with a
  // set-aside copy lets the caller open the editor directly.
  if (list.empty() || list.front().which != core::kRecoveryFile) return false;
  const core::RecoveryInfo& r = list.front();
  if (!r.problem.empty()) {
    PopUp* p = popups.make_pop_up("tip", "恢复副本读不出来", "放到一边并打开", "取消");
    static_cast<TipPopUp*>(p)->body_text =
        "这个谱面有一份未保存修改的恢复副本，但它读不出来：\n" + r.problem +
        "\n谱面文件不会被改动。放到一边后打开谱面？（下次保存前都会留着）";
    // The folder and callback are captured by value because the button is pressed after this
    // function has returned.
    p->ok_button.push_back([chart_folder, open_editor] {
      if (auto res = core::discard_recovery(chart_folder); !res)
        DebugLayer.add_text(res.error, "error");
      open_editor();
    });
    return true;
  }
  PopUp* p = popups.make_pop_up("tip", "恢复未保存的修改", "恢复", "丢弃");
  std::string when = r.written.empty() ? "" : "（最后记录于 " + r.written + "）";
  static_cast<TipPopUp*>(p)->body_text =
      "上次编辑这个谱面时没有保存就退出了" + when + "，" + std::to_string(r.changed) +
      " 条线有改动。\n恢复：用这些修改替换谱面文件，原来的文件存为历史版本。\n"
      "丢弃：不用这些修改打开谱面；它们放到一边，下次保存前仍可在“更多”菜单的“历史版本”里找回。";
  p->ok_button.push_back([chart_folder, open_editor] {
    if (auto res = core::apply_recovery(chart_folder, core::kRecoveryFile); !res) {
      // Never opened over a failed restore: the copy stays for another try.
      DebugLayer.add_text(res.error, "error");
      return;
    }
    DebugLayer.add_text("已恢复未保存的修改，原来的文件已存为历史版本");
    open_editor();
  });
  // Unlike a failed restore, a failed discard is reported and the editor still opens.
  p->cancel_button.push_back([chart_folder, open_editor] {
    if (auto res = core::discard_recovery(chart_folder); !res)
      DebugLayer.add_text(res.error, "error");
    open_editor();
  });
  return true;
}

}  // namespace shell
