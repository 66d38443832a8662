#pragma once
// The tempo editor: one card per entry of the tempo list, an input row to add or replace an
// entry by its beat, removal. Every change recomputes all times of the chart at once. Not
// recorded in the history.
#include <string>
#include <vector>

#include "core/beat_time.h"

namespace core {
class PlayScene;
}

namespace editor {

struct BpmCard {
  int id = 0;
  double bpm = 120.0;
  core::BeatTime start_time{0, 0, 1};
  std::string bpm_label() const;    // "BPM值: 180"
  std::string start_label() const;  // "开始点: 2 1 2"
};

class TempoEditor {
 public:
  explicit TempoEditor(core::PlayScene& scene) : scene(scene) {}

  core::PlayScene& scene;
  // The input row: tempo field and start time.
  double input_bpm = 120.0;
  core::BeatTime input_start{0, 0, 1};

  void load_data() { add_cards(); }
  void add_cards();
  const std::vector<BpmCard>& cards() const { return cards_; }

  // Files [input_start, input_bpm] by beat, replacing an entry of the same beat. Refuses a tempo
  // that is not a finite number above 0 and a start before beat 0.
  bool add_new_bpm();
  // Refuses the last remaining entry and the first one (the list must start at beat 0).
  bool remove(int id);
  // Copies the card's values into the input row.
  void edit(int id);

 private:
  bool apply(const core::BpmList& list);
  std::vector<BpmCard> cards_;
};

}  // namespace editor
