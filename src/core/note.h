#pragma once
// Notes and the per-line speed containers. A note's hit state is driven by the chart clock
// forward and backward; effects and sounds are queued on the play model, not drawn here.
#include <array>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/beat_time.h"

namespace core {

class JudgeLine;
class PlayScene;
struct Note;
using NotePtr = std::shared_ptr<Note>;

// Holds every note of one side and one speed factor; a frame moves the container, not the notes.
class NoteManager;
struct NoteSubContainer {
  const NoteManager* owner = nullptr;
  double speed = 1.0;
  int count = 0;
  // Along the line's note axis, screen units (y down): the manager's place × the speed.
  inline double position() const;
};

class NoteManager {
 public:
  explicit NoteManager(bool above) : above_(above) {}
  std::map<std::string, NoteSubContainer> speed_layers;
  double position = 0.0;

  void add_note(Note& note);
  void remove_note(Note& note);
  // pos is the line's floor distance; each sub-container sits at ±pos × its speed, worked out
  // when asked, so a frame moves one number per container.
  void set_pos(double pos) { position = above_ ? pos : -pos; }
  static std::string speed_key(double speed);

 private:
  bool above_;
};

// One hit effect or hit sound to start; the play screen turns these into pictures and sounds.
struct HitEvent {
  int line = 0;
  const Note* note = nullptr;
  int kind = 1;
  double x = 0, y = 0;  // screen units from the view's centre (effects: on the line)
  double volume = 0;    // sounds
};

// A hold image's cuts in pixels: tail rows at the top, head rows at the bottom.
struct HoldAtlas {
  double tail = 50, head = 50, height = 1900, width = 989;
};

struct Note {
  // Shared values; the play screen sets them from the settings and the skin.
  inline static double width = 200.0;
  inline static double global_size = 1.0;
  inline static double sound_volume = 0.8;
  inline static bool make_effect_sound = true;
  inline static bool hit_node = true;  // whether a template effect exists
  // Per kind (index = type 1..4, 0 unused): base size and the hold image's cuts.
  inline static std::array<double, 5> base_size = {1.0, 1.0, 1.0, 1.0, 1.0};
  inline static std::array<HoldAtlas, 2> hold_atlas{};  // [normal, multi-hit]
  // Kind names as skin files use them, by type number (0 unused).
  static constexpr std::array<const char*, 5> types = {"", "tap", "hold", "flick", "drag"};
  static void reset_shared();
  static const nlohmann::json& note_template();

  // What the frame reads and writes of a note comes first: a seek walks every note, and this
  // way it touches one cache line of each.
  double start_time_second = 0.0, end_time_second = 0.0;
  std::uint64_t stamp = 0;  // the frame that last looked at the note
  double hold_add_effect_time = 0.0;
  JudgeLine* from_line_node = nullptr;
  double position_x = 0.0;
  int type = 0;
  int from_line = 0;
  bool hited = false;
  bool fake = false;
  bool head_shown = true;  // holds: false once the head has been reached
  bool pinned = false;     // holds: held on the line

  BeatTime start_time, end_time;  // assign through set_start_time/set_end_time
  bool above = true;
  double alpha = 1.0;
  double size = 1.0;
  double speed = 1.0;
  double visible_time = 999999.0;
  double y_offset = 0.0;
  bool is_multiple = false;
  double this_scale = 1.0;
  double floor_position = 0.0;
  double end_floor_position = 0.0;
  double bpm_factor = 1.0;

  // Drawing state.
  NoteSubContainer* sub = nullptr;
  double scale_x = 1.0, scale_y = 1.0;

  // Filing bookkeeping: the seconds the note was filed under (the sorted lists' keys), whether
  // it counts in notes_num, and a mark for one-pass batch removal.
  double filed_start = 0.0, filed_end = 0.0;
  bool filed = false, counted = false;
  std::uint32_t batch_mark = 0;

  // The scene the note's line belongs to (null while the note is on no line).
  PlayScene* scene() const;
  // Hit, pin and head state as before the clock reached the note.
  void reset_play_state() {
    hited = false;
    pinned = false;
    head_shown = true;
    hold_add_effect_time = 0.0;
  }
  // The hit state a first frame at t gives from a reset note, without effects or combo.
  void settle_at(double t) {
    reset_play_state();
    if (t >= start_time_second) {
      if (is_hold()) {
        pinned = true;
        head_shown = false;
        hited = t >= end_time_second;
      } else {
        hited = true;
      }
    }
  }

  void set_start_time(const BeatTime& t);
  void set_end_time(const BeatTime& t);
  void reload_seconds();

  bool is_hold() const { return type == 2; }
  int kind() const { return type >= 1 && type <= 4 ? type : 1; }
  // Images, scale and multi-hit state (model side).
  void load_note();
  void resize();

  // What a frame over the note asks of the scene besides the note's own state.
  struct Step {
    int hit = 0;          // +1: counts as hit now; -1: no longer
    bool effect = false;  // a hit effect to start
    bool sound = false;   // a hit sound to start
  };
  // The per-frame update at clock t with the frame's duration dt. Inline: a seek runs it for
  // every note of the chart in one frame.
  [[gnu::always_inline]] Step update(double t, double dt) {
    Step s;
    if (t >= start_time_second && t >= end_time_second && !hited && head_shown &&
        hold_add_effect_time == 0) {
      // Passed over whole from where it waits (a seek): what the branches below give, without
      // branching on the kind.
      const bool hold = is_hold();
      hited = true;
      pinned |= hold;
      head_shown = !hold;
      s.hit = !fake;
      s.effect = s.sound = !fake;
      return s;
    }
    if (t >= start_time_second && !hited) {
      if (is_hold()) {
        s.effect = hold_add_effect_time == 0 && !fake;
        if (head_shown) {
          s.sound = !fake;
          head_shown = false;
        } else {
          hold_add_effect_time += dt;
        }
        if (hold_add_effect_time >= 20.0 / Game.bpm) hold_add_effect_time = 0;
        pinned = true;
        if (t >= end_time_second) {
          hited = true;
          s.hit = !fake;
        }
      } else {
        hited = true;
        s.hit = !fake;
        s.effect = s.sound = !fake;
      }
    } else if (t < end_time_second && hited) {
      hited = false;
      s.hit = -static_cast<int>(!fake);
      pinned = false;
      // Stepped back before its start in one go: the head shows again this frame.
      if (t < start_time_second) {
        head_shown = true;
        hold_add_effect_time = 0;
      }
    } else if (t < start_time_second && !hited && !head_shown) {
      head_shown = true;
      hold_add_effect_time = 0;
      pinned = false;
    }
    return s;
  }
  // True while nothing would change if the clock stood still.
  bool settled(double t) const {
    return (!hited && t < start_time_second && head_shown) || (hited && t >= end_time_second);
  }
  bool held() const { return pinned; }

  // Own visibility at t (the line's hiding is applied on top by visible_on_line).
  bool visible_at(double t) const { return t > start_time_second - visible_time && !hited; }
  // Place in the line's frame (screen units, y down, x along the line).
  double local_x(double k) const { return position_x * k; }
  double local_y() const;
  // Hold body: vertical scale of the body image and the drawn length in chart units.
  double body_scale_y() const;
  double hold_length() const;

  // The hit effect (placed on the line as it stands) and the hit sound this note starts.
  HitEvent effect_event(double k) const;
  HitEvent sound_event() const;
};

inline double NoteSubContainer::position() const { return owner ? owner->position * speed : 0.0; }

NotePtr note_duplicate(const Note& note);
nlohmann::json note_to_record(const Note& note);
// position_x as written: floored to three decimals.
double floor3(double v);

}  // namespace core
