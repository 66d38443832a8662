/*
 * Turns slider values into label text and opacity, works out jump targets, picks button icons and
 * adds new lines to the scene. Apart from create_new_line, which changes the scene and then the
 * editor's current line and layer, the functions only compute a result from their arguments.
 */
#include "editor/model/panel_left.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/chart_file.h"
#include "core/messages.h"
#include "core/play_scene.h"
#include "core/rounding.h"
#include "editor/model/editor_state.h"

namespace editor {

namespace {

std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

std::string song_speed_label(double value) {
  // Cuts instead of rounding: 1.29 becomes 12.9, then 12, and shows as 1.2, where %.1f alone would
  // print 1.3.
  double cut = core::floor_snapped(value * 10.0) / 10.0;
  return "音乐速度: " + format("%.1f", cut);
}

std::string game_scale_label(double value) { return "视野缩放: " + format("%.15g", value); }

std::string shower_size_label(double value) {
  return "编辑器X范围：" + format("%.0f", std::trunc(value));
}

std::string bg_alpha_label(double value) {
  // Shows whole steps only: 7.6 reads as 70.0 %, while bg_opacity gives 0.76 for it.
  return "背景不透明度：" + format("%.1f", std::floor(value) / 10.0 * 100.0) + " %";
}

double bg_opacity(double value) {
  if (!std::isfinite(value)) return 1.0;
  return std::fmin(1.0, std::fmax(0.0, value / 10.0));
}

double jump_target(const std::string& field, double song_length, double t) {
  double target = t;
  // An exact comparison with the marker value, so only that very number reads the field.
  if (t == kJumpFromField) {
    char* end = nullptr;
    target = std::strtod(field.c_str(), &end);
    // strtod accepts a leading number, so "12abc" jumps to 12.
    if (end == field.c_str() || !std::isfinite(target)) target = 0.0;
  }
  // Applies to typed values too; a song shorter than one second gives 0.
  if (target < 0) target = std::fmax(0.0, song_length - 1.0);
  return target;
}

int create_new_line(EditorState& state) {
  core::PlayScene& scene = state.scene;
  const int index = static_cast<int>(scene.lines_list.size());
  auto line = std::make_shared<core::JudgeLine>(index);
  nlohmann::json record = core::line_template();
  // Guarantees that layer 0, selected below, exists.
  record["layers"].push_back(core::event_layer_template());
  if (auto r = line->load_data(record); !r) {
    DebugLayer.add_text("新建判定线失败: " + r.error, "error");
    return -1;
  }
  if (!scene.insert_line(index, line)) {
    DebugLayer.add_text("新建判定线失败", "error");
    return -1;
  }
  state.change_edit_line(index);
  state.change_edit_event_layer(0);
  return index;
}

TimelinesShown timelines_shown(int choice) {
  TimelinesShown s;
  // 0 shows both, 1 only notes, 2 only events.
  s.notes = choice == 0 || choice == 1;
  s.events = choice == 0 || choice == 2;
  s.icon =
      std::string("assets/images/ui/editor/editor_") + (choice == 0 ? "note" : "event") + ".png";
  return s;
}

std::string play_icon(bool playing) {
  return std::string("assets/images/ui/editor/editor_pause") + (playing ? "2" : "1") + ".png";
}

std::string select_type_icon(int choice) {
  return std::string("assets/images/ui/editor/editor_select_") +
         (choice == 0 ? "single" : "multiple") + ".png";
}

}  // namespace editor
