/*
 * Draws the batch copy form and the clipboard's two buttons with ImGui, writing straight into the
 * model objects the caller owns. Each text field holds its typing apart and hands it over when
 * editing ends, so the model sees finished values. The target rows are a cached list that has to
 * be rebuilt after each add or delete made here.
 */
#include "editor/batch_copy_view.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "editor/model/clipboard.h"
#include "platform/fonts.h"
#include "shell/ui.h"
#include "shell/widgets_draw.h"

namespace editor::ui {

namespace ui = shell::ui;

namespace {
const bool kTexts = platform::fonts::add_display_text(
    "循环次数时间增量开始结束数值增量翻转数值不翻转暂无效果线层添加删除执行批量复制线丢失层丢失"
    "不存在一条线无效，未被复制一事件层无效，未被复制一个事件无效，未被复制个事件的通道不在目标"
    "事件层中这次批量复制将生成个事件，超过上限未复制时间增量应为以空格分隔的三个整数，例如"
    "复制粘贴确认粘贴取消粘贴已复制个按键，个事件到剪切板请先复制按键或事件当前没有判定线");

// A field that hands its text over when editing ends (Enter or focus leaving).
bool field(const char* id, std::string& value, float width) {
  // One copy and one id serve all fields, which works because ImGui has at most one active item at
  // a time.
  static std::string copy;
  static ImGuiID editing = 0;
  ImGuiID me = ImGui::GetID(id);
  // The caller rebuilds or keeps its own value while typing goes on, so the field under edit has
  // to show the copy or the typing would be overwritten.
  std::string text = editing == me ? copy : value;
  bool enter = ui::input_text(id, &text, nullptr, width, ImGuiInputTextFlags_EnterReturnsTrue);
  if (ImGui::IsItemActive()) {
    copy = text;
    editing = me;
  }
  // Clearing the id makes the hand-over happen once, even if Enter and the loss of focus come in
  // different frames.
  if (editing == me && (enter || ImGui::IsItemDeactivated())) {
    value = text;
    editing = 0;
    return true;
  }
  return false;
}

// Text that starts with no number leaves the value as it was but still returns true; "12ab" gives
// 12, and "-7" is clamped to -1.
bool int_field(const char* id, int& value, float width) {
  std::string text = std::to_string(value);
  if (!field(id, text, width)) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (end != text.c_str()) value = static_cast<int>(std::clamp<long>(v, -1, 1 << 20));
  return true;
}

}  // namespace

// The callback captures this view, so the view has to stay at one address while flip_ can call it.
BatchCopyView::BatchCopyView(BatchCopy& batch) : batch_(batch) {
  flip_.selections = {"不翻转", "翻转数值"};
  flip_.changed = [this](int v) { batch_.flip_value = v == 1; };
}

void BatchCopyView::draw(const char* id, float width) {
  ui::Id scope(id);
  const float s = ui::scale();
  const float label_w = 140 * s;
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  auto label = [&](const char* text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(label_w);
  };

  label("循环次数");
  std::string cycle;
  {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", batch_.cycle);
    cycle = buf;
  }
  if (field("##Cycle", cycle, width - label_w)) {
    char* end = nullptr;
    double v = std::strtod(cycle.c_str(), &end);
    // Text without a leading number falls back to one cycle.
    batch_.cycle = end == cycle.c_str() ? 1 : v;
  }
  float half = (width - label_w - gap) / 2;
  label("时间增量");
  field("##TimeAdd start", batch_.time_add_start, half);
  ImGui::SameLine();
  field("##TimeAdd end", batch_.time_add_end, half);
  for (core::Channel c : BatchCopy::value_channels) {
    // The channel number goes into the ImGui id, so the repeated "##start" and "##end" stay
    // separate fields.
    ui::Id row(static_cast<int>(c));
    label(std::string(core::channel_name(c)).c_str());
    auto& texts = batch_.value_add[c];
    field("##start", texts[0], half);
    ImGui::SameLine();
    field("##end", texts[1], half);
  }
  ui::select_button("FlipValue", flip_, width);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("暂无效果");

  label("线");
  int_field("##line/value", batch_.line_value, half);
  label("层");
  int_field("##layer/value", batch_.layer_value, half);
  if (ui::button("添加", width) && batch_.add_target()) reload_targets();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    ui::Id item(static_cast<int>(i));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(rows_[i].label.c_str());
    ImGui::SameLine(width - 120 * s);
    if (ui::button("删除", 120 * s)) {
      batch_.remove_target(i);
      reload_targets();
      // reload_targets replaces rows_, so the loop has to stop here; the remaining rows are drawn
      // again next frame.
      break;
    }
  }
  if (ui::button("执行", width)) batch_.run();
}

void clipboard_buttons(editor::ClipBoardManager& clip, float w, float h) {
  if (h <= 0) h = ui::button_height();
  auto button = [&](const char* label) {
    const bool pressed = ImGui::Button(label, ImVec2(w, h));
    ui::record(label);
    return pressed;
  };
  // The mode is read once per call, so a press that switches it changes the pair of buttons on the
  // next frame.
  if (!clip.paste_select_time()) {
    if (button("复制")) clip.copy_current();
    ImGui::SameLine();
    if (button("粘贴")) clip.paste();
  } else {
    if (button("取消粘贴")) clip.cancel_paste();
    ImGui::SameLine();
    if (button("确认粘贴")) clip.confirm_paste();
  }
}

}  // namespace editor::ui
