#pragma once
// A scene against a fresh load of its own save, both run one frame at the same clock: what an
// edited chart shows must be what opening the saved chart shows. Empty text: they agree;
// otherwise the first difference found.
#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/chart_file.h"
#include "core/note.h"
#include "core/play_scene.h"

namespace fixture {

inline bool near_value(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::abs(a - b) <= 1e-6 * std::max({1.0, std::abs(a), std::abs(b)});
}

// Notes of a line in a canonical order: by start, ties by their saved record (the save is free
// to order notes that start together).
inline std::vector<const core::Note*> canonical_notes(const std::vector<core::NotePtr>& notes) {
  std::vector<std::pair<std::string, const core::Note*>> keyed;
  for (const auto& n : notes) keyed.emplace_back(core::note_to_record(*n).dump(), n.get());
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second->start_time_second != b.second->start_time_second)
      return a.second->start_time_second < b.second->start_time_second;
    return a.first < b.first;
  });
  std::vector<const core::Note*> out;
  for (auto& k : keyed) out.push_back(k.second);
  return out;
}

// Runs one frame at t on `ps` and on a fresh load of its save, then compares hit state, combo,
// counts, multi-hits, placement and visibility of every note, and every line's placement.
inline std::string compare_to_fresh(core::PlayScene& ps, double t, double dt = 1.0 / 60) {
  std::ostringstream why;
  const std::string saved = core::write_chart_text(ps);
  core::PlayScene fresh;
  if (auto r = fresh.load_chart_text(saved, "saved"); !r) return "save does not load: " + r.error;
  const bool sound = core::Note::make_effect_sound;
  Game.current_time = t;
  ps.update_model(dt);
  fresh.update_model(dt);
  core::Note::make_effect_sound = sound;
  if (ps.combo != fresh.combo) why << "combo " << ps.combo << " vs fresh " << fresh.combo << "; ";
  if (ps.notes_num != fresh.notes_num)
    why << "notes_num " << ps.notes_num << " vs fresh " << fresh.notes_num << "; ";
  if (ps.score_text != fresh.score_text)
    why << "score " << ps.score_text << " vs fresh " << fresh.score_text << "; ";
  if (ps.notes_list.size() != fresh.notes_list.size())
    why << "notes_list " << ps.notes_list.size() << " vs fresh " << fresh.notes_list.size() << "; ";
  for (std::size_t i = 0; i < std::min(ps.notes_list.size(), fresh.notes_list.size()); ++i)
    if (ps.notes_list[i]->start_time_second != fresh.notes_list[i]->start_time_second) {
      why << "notes_list[" << i << "] starts at " << ps.notes_list[i]->start_time_second
          << " vs fresh " << fresh.notes_list[i]->start_time_second << "; ";
      break;
    }
  if (ps.lines_list.size() != fresh.lines_list.size()) return why.str() + "lines differ in number";
  for (std::size_t li = 0; li < ps.lines_list.size(); ++li) {
    const core::JudgeLine& a = *ps.lines_list[li];
    const core::JudgeLine& b = *fresh.lines_list[li];
    std::string L = "line " + std::to_string(li) + ": ";
    if (a.id != static_cast<int>(li)) why << L << "id " << a.id << "; ";
    if (a.father != b.father) why << L << "parent " << a.father << " vs " << b.father << "; ";
    if ((a.father_node == nullptr) != (b.father_node == nullptr)) why << L << "parent link; ";
    if (a.scene != &ps) why << L << "does not know its scene; ";
    const double av[] = {a.position_x, a.position_y, a.angle, a.alpha, a.floor_position};
    const double bv[] = {b.position_x, b.position_y, b.angle, b.alpha, b.floor_position};
    for (int k = 0; k < 5; ++k)
      if (!near_value(av[k], bv[k]))
        why << L << "placement[" << k << "] " << av[k] << " vs " << bv[k] << "; ";
    if (a.visible != b.visible) why << L << "visibility; ";
    if (a.notes.size() != b.notes.size()) {
      why << L << a.notes.size() << " notes vs " << b.notes.size() << "; ";
      continue;
    }
    auto an = canonical_notes(a.notes), bn = canonical_notes(b.notes);
    for (std::size_t i = 0; i < an.size(); ++i) {
      const core::Note& x = *an[i];
      const core::Note& y = *bn[i];
      std::string N = L + "note " + std::to_string(i) + ": ";
      if (x.from_line != static_cast<int>(li) || x.from_line_node != &a) why << N << "line link; ";
      if (x.start_time_second != y.start_time_second || x.end_time_second != y.end_time_second)
        why << N << "seconds " << x.start_time_second << " vs " << y.start_time_second << "; ";
      if (x.hited != y.hited) why << N << "hit " << x.hited << " vs " << y.hited << "; ";
      if (x.pinned != y.pinned) why << N << "pinned " << x.pinned << " vs " << y.pinned << "; ";
      if (x.head_shown != y.head_shown) why << N << "head shown; ";
      if (x.is_multiple != y.is_multiple)
        why << N << "multi-hit " << x.is_multiple << " vs " << y.is_multiple << "; ";
      if (!near_value(x.floor_position, y.floor_position) ||
          !near_value(x.end_floor_position, y.end_floor_position))
        why << N << "floor " << x.floor_position << " vs " << y.floor_position << "; ";
      if (!near_value(x.local_y(), y.local_y())) why << N << "place on the line; ";
      if (x.visible_at(t) != y.visible_at(t)) why << N << "visibility; ";
      if (x.scale_x != y.scale_x || x.scale_y != y.scale_y) why << N << "size; ";
    }
  }
  return why.str();
}

}  // namespace fixture
