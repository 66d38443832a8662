/*
 * Draws the ease picker and feeds each change back into the EasePicker model, which holds the
 * mode, the easing number, the curve points and the handle positions. The view keeps just the
 * number box and a copy of the formula being typed. Each draw handles the mode first, then that
 * mode's inputs, then gives the model its view size before reading points and handles, so the
 * curve shows this frame's choices.
 */
#include "editor/ease_picker_view.h"

#include <imgui_internal.h>

#include <algorithm>

#include "platform/fonts.h"
#include "shell/ui.h"
#include "shell/widgets_draw.h"

namespace editor::ui {

namespace ui = shell::ui;

namespace {

// The index is the model's mode number: draw passes it to mode_changed as it is and tests for 2 to
// show the formula field, so the order matters.
const char* const kModes[] = {"缓动编号", "贝塞尔曲线", "自定义函数"};
const bool kTexts =
    platform::fonts::add_display_text("缓动编号贝塞尔曲线自定义函数计算结果不是有限数值");
constexpr ImU32 kCurve = IM_COL32(0, 213, 147, 255);  // (0.0, 0.835, 0.575)
constexpr ImU32 kAqua = IM_COL32(0, 255, 255, 255);
constexpr ImU32 kBack = IM_COL32(30, 34, 48, 255);
constexpr ImU32 kViewFrame = IM_COL32(90, 96, 120, 255);
constexpr ImU32 kHandle = IM_COL32(250, 234, 182, 255);

// Writes *chosen just when an entry is picked and returns true then; current has to be a valid
// index, since it is used to read items without a check.
bool combo(const char* label, int current, const char* const* items, int count, float width,
           int* chosen) {
  ImGui::SetNextItemWidth(width);
  bool picked = false;
  if (ImGui::BeginCombo(label, items[current])) {
    for (int i = 0; i < count; ++i)
      if (ui::selectable(items[i], i == current)) {
        *chosen = i;
        picked = true;
      }
    ImGui::EndCombo();
  }
  ui::record(label);
  return picked;
}

}  // namespace

EasePickerView::EasePickerView(EasePicker& picker) : picker_(picker) {
  number_.integer_mode = true;
  number_.min_value = 1;
  number_.max_value = EasePicker::ease_count;
  number_.step = 1;
  // Runs before the callback is set, so building the view does not send a number back to the
  // picker.
  sync_number();
  number_.value_changed = [this](double v) { picker_.load_button_index(static_cast<int>(v)); };
}

// Brings the box in line with a type chosen elsewhere. The callback is taken out while the value
// is set, otherwise the box would report the model's own number back to it as a new choice.
void EasePickerView::sync_number() {
  if (static_cast<int>(number_.value()) == picker_.easing_type()) return;
  auto notify = std::move(number_.value_changed);
  number_.value_changed = nullptr;
  number_.set_value(picker_.easing_type());
  number_.value_changed = std::move(notify);
}

// Points and handles are in view coordinates, measured from the frame's corner o, which lies
// view_shift below the background's corner. That leaves room above for curves that overshoot.
void EasePickerView::draw_curve(ImDrawList* dl, ImVec2 origin, const EasePicker& p) {
  float w = static_cast<float>(p.view_width());
  float back_h = static_cast<float>(p.back_min_height());
  dl->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + back_h), kBack);
  ImVec2 o(origin.x, origin.y + static_cast<float>(p.view_shift()));
  float h = static_cast<float>(p.view_height());
  dl->AddRect(o, ImVec2(o.x + w, o.y + h), kViewFrame);
  const auto& pts = p.points();
  if (pts.size() >= 2) {
    ImVec2 buf[EasePicker::sample_count];
    // The buffer has a fixed size, so a longer point list is cut to fit it.
    int n = static_cast<int>(std::min<std::size_t>(pts.size(), EasePicker::sample_count));
    for (int i = 0; i < n; ++i)
      buf[i] = ImVec2(o.x + static_cast<float>(pts[i].x), o.y + static_cast<float>(pts[i].y));
    dl->AddPolyline(buf, n, kCurve, ImDrawFlags_None, 3.0f);
  }
  const auto& cp = p.control_points();
  if (cp.size() == 2) {
    auto at = [&](const ViewPoint& q) {
      return ImVec2(o.x + static_cast<float>(q.x), o.y + static_cast<float>(q.y));
    };
    // Screen y grows downward, so the curve starts at the bottom left and ends at the top right;
    // each handle is tied to its own end.
    dl->AddLine(at(cp[0]), ImVec2(o.x, o.y + h), kAqua, 1.5f);
    dl->AddLine(at(cp[1]), ImVec2(o.x + w, o.y), kAqua, 1.5f);
  }
}

void EasePickerView::draw(const char* id, float width, float view_h) {
  ui::Id scope(id);
  const float s = ui::scale();
  int chosen = picker_.mode();
  if (combo("##mode", picker_.mode(), kModes, 3, width, &chosen)) picker_.mode_changed(chosen);

  if (picker_.normal_visible()) {
    float half = (width - ImGui::GetStyle().ItemSpacing.x) / 2;
    const char* kinds[core::ease_kinds.size()];
    // ImGui reads these as C strings, so each name has to end with a zero byte.
    for (std::size_t i = 0; i < core::ease_kinds.size(); ++i) kinds[i] = core::ease_kinds[i].data();
    const char* dirs[core::ease_directions.size()];
    for (std::size_t i = 0; i < core::ease_directions.size(); ++i)
      dirs[i] = core::ease_directions[i].data();
    if (combo("##kind", picker_.kind(), kinds, static_cast<int>(core::ease_kinds.size()), half,
              &chosen))
      picker_.load_spin_index(chosen, picker_.direction());
    ImGui::SameLine();
    if (combo("##direction", picker_.direction(), dirs,
              static_cast<int>(core::ease_directions.size()), half, &chosen))
      picker_.load_spin_index(picker_.kind(), chosen);
    // The combos above may have changed the type in this very frame, so the box is matched before
    // it is drawn.
    sync_number();
    shell::ui::number_box("easing_type", number_, width);
  }
  if (picker_.mode() == 2) {
    // The field edits a copy; the formula is parsed once, when editing ends.
    std::string text = editing_formula_ ? formula_ : picker_.custom_text();
    bool enter =
        ui::input_text("##formula", &text, "x", width, ImGuiInputTextFlags_EnterReturnsTrue);
    // The model hears of an edit twice: true with the starting text here, false with the final
    // text when it ends.
    if (ImGui::IsItemActivated()) {
      editing_formula_ = true;
      picker_.custom_edit(true, text);
    }
    if (ImGui::IsItemActive()) formula_ = text;
    // The flag lets the formula be handed over once per edit, whether Enter or the loss of focus
    // comes first.
    if (editing_formula_ && (enter || ImGui::IsItemDeactivated())) {
      editing_formula_ = false;
      picker_.custom_edit(false, text);
    }
  }

  float vw = width, vh = view_h > 0 ? view_h : width;
  // Has to come before draw_curve and the handles, which read sizes and positions that belong to
  // this view size.
  picker_.set_view_size(vw, vh);
  ImVec2 origin = ImGui::GetCursorScreenPos();
  draw_curve(ImGui::GetWindowDrawList(), origin, picker_);
  ImVec2 after(origin.x, origin.y + static_cast<float>(picker_.back_min_height()));
  if (picker_.handles_visible()) {
    ImVec2 o(origin.x, origin.y + static_cast<float>(picker_.view_shift()));
    float r = 14 * s;
    for (int i = 0; i < 2; ++i) {
      const ViewPoint& c = picker_.handles()[i];
      ImVec2 at(o.x + static_cast<float>(c.x), o.y + static_cast<float>(c.y));
      ImGui::SetCursorScreenPos(ImVec2(at.x - r, at.y - r));
      ImGui::InvisibleButton(i == 0 ? "bezier_cp1" : "bezier_cp2", ImVec2(2 * r, 2 * r));
      ui::record(i == 0 ? "bezier_cp1" : "bezier_cp2");
      // A handle keeps its drag: a scrolling panel around the picker must not take it.
      if (ImGui::IsItemActive()) ImGui::SetActiveIdUsingNavAndKeys();
      // A threshold of zero makes the handle follow from the first pixel instead of after ImGui's
      // usual drag distance.
      if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f)) {
        ImVec2 m = ImGui::GetIO().MousePos;
        picker_.move_point({m.x - o.x, m.y - o.y}, i == 0);
      }
      // The touch area is larger than the dot: at scale 1 the button is 28 pixels wide, the circle
      // 16.8.
      ImGui::GetWindowDrawList()->AddCircleFilled(at, r * 0.6f, kHandle);
    }
  }
  // The handles moved the cursor about, so it goes back under the background, and the empty item
  // makes the layout count that space.
  ImGui::SetCursorScreenPos(after);
  ImGui::Dummy(ImVec2(vw, 0));
}

}  // namespace editor::ui
