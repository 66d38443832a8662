/*
 * Edits the chart's tempo list through cards and one input row. Each change is made on a copy of
 * Game.bpm_list and handed to apply, which lets the scene accept or refuse the whole list. The
 * cards are rebuilt only after acceptance, so a refused change leaves them as they were.
 */
#include "editor/model/tempo_editor.h"

#include <cmath>

#include "core/messages.h"
#include "core/play_scene.h"

namespace editor {

namespace {

std::string number_text(double v) {
  char buf[64];
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3, and 180 prints without
  // decimals.
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

}  // namespace

std::string BpmCard::bpm_label() const { return "BPM值: " + number_text(bpm); }

std::string BpmCard::start_label() const {
  return "开始点: " + std::to_string(start_time.whole) + " " + std::to_string(start_time.num) +
         " " + std::to_string(start_time.den);
}

void TempoEditor::add_cards() {
  cards_.clear();
  // A card's id is its index in the list, so ids held from before a change may point to another
  // entry afterwards.
  for (std::size_t i = 0; i < Game.bpm_list.size(); ++i)
    cards_.push_back({static_cast<int>(i), Game.bpm_list[i].bpm, Game.bpm_list[i].time});
}

bool TempoEditor::apply(const core::BpmList& list) {
  if (auto r = scene.set_bpm_list(list); !r) {
    DebugLayer.add_text(r.error, "error");
    return false;
  }
  // Needs a non-empty list. add_new_bpm always puts an entry in, and remove refuses to take the
  // last one.
  Game.bpm = list.front().bpm;
  add_cards();
  return true;
}

bool TempoEditor::add_new_bpm() {
  if (!std::isfinite(input_bpm) || input_bpm <= 0) {
    DebugLayer.add_text("BPM值必须是大于0的数", "error");
    return false;
  }
  double beat = input_start.beats();
  // A list that starts after beat 0 cannot be read back, so nothing may go before the first.
  if (!std::isfinite(beat) || beat < 0) {
    DebugLayer.add_text("开始点不能早于0拍", "error");
    return false;
  }
  core::BpmList list = Game.bpm_list;
  core::BpmPair entry{input_start, input_bpm};
  if (list.empty() || beat >= list.back().time.beats()) {
    if (!list.empty() && beat == list.back().time.beats())
      list.back() = entry;
    else
      list.push_back(entry);
  } else {
    // Stops at the first entry not before the input. With entries at beats 0, 4 and 8, an input at
    // 6 is inserted ahead of 8, while an input at 4 replaces that entry.
    for (std::size_t i = 0; i < list.size(); ++i) {
      double b = list[i].time.beats();
      if (b < beat) continue;
      if (b == beat)
        list[i] = entry;
      else
        list.insert(list.begin() + static_cast<long>(i), entry);
      break;
    }
  }
  // The first entry keeps its place at beat 0 whatever form the input gave it.
  if (list.front().time.beats() == 0) list.front().time = core::BeatTime{0, 0, 1};
  return apply(list);
}

bool TempoEditor::remove(int id) {
  core::BpmList list = Game.bpm_list;
  if (list.size() <= 1) {
    DebugLayer.add_text("Bpm变化数量不能为0", "warn");
    return false;
  }
  if (id < 0 || id >= static_cast<int>(list.size())) return false;
  if (id == 0) {
    DebugLayer.add_text("第一个Bpm变化不能删除，可以修改它的BPM值", "warn");
    return false;
  }
  list.erase(list.begin() + id);
  return apply(list);
}

// Only fills the input row. Adding afterwards files by beat, so a changed start makes a new entry
// and leaves the old one in place.
void TempoEditor::edit(int id) {
  if (id < 0 || id >= static_cast<int>(Game.bpm_list.size())) return;
  input_bpm = Game.bpm_list[id].bpm;
  input_start = Game.bpm_list[id].time;
}

}  // namespace editor
