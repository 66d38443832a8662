#pragma once
// A judge line: sums its layers into a placement each frame, follows its parent, moves its note
// containers by its floor position and applies scale, colour and text. Drawing reads the state.
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_layer.h"
#include "core/note.h"

namespace core {

class PlayScene;

struct UiEntry {
  double pos_x = 0.0, pos_y = 0.0;  // rest position in layout units
};

struct LoadResult {
  bool ok = true;
  std::string error;  // "<file>: <key>: <what>"
  explicit operator bool() const { return ok; }
  static LoadResult fail(std::string e) { return {false, std::move(e)}; }
};

class JudgeLine {
 public:
  explicit JudgeLine(int id = 0);

  int id;
  std::string line_name = "Untitled";
  std::string group = "Default";
  std::string line_texture = "line.png";
  int z_order = 0;
  int father = -1;
  JudgeLine* father_node = nullptr;  // null: the lines container
  PlayScene* scene = nullptr;        // the scene whose lines_list holds this line
  bool is_cover = false;
  std::string attach_ui_name;
  bool has_attach_ui = false;
  UiEntry attach_ui;
  bool hit_line = false;
  Color default_color;
  double bpm_factor = 1.0;
  std::vector<std::unique_ptr<EventLayer>> event_layers;
  std::unique_ptr<ExtendedEventLayer> extended;
  std::vector<NotePtr> notes;
  NoteManager NoteUp{true};
  NoteManager NoteDown{false};
  bool text_visible = false;

  // State after the frame update (what the renderer reads).
  double x = 0, y = 0, angle = 0, alpha = 0;
  double floor_position = 0;              // "up"
  double position_x = 0, position_y = 0;  // screen units from the view's centre
  double cos_angle = 1, sin_angle = 0;
  bool visible = true;        // alpha >= 0
  bool image_visible = true;  // !hit_line
  Color image_color;          // opacity = alpha
  double scale_x = 1, scale_y = 1;
  std::string_view text;
  Color text_color;
  double ui_x = 0, ui_y = 0;  // the carried element's placement
  bool in_cycle = false;

  // Layers 0..n-1, then 4 for the extended one; null for any other number.
  EventLayer* layer(int i) const {
    if (i == 4) return extended.get();
    return i >= 0 && i < static_cast<int>(event_layers.size()) ? event_layers[i].get() : nullptr;
  }
  // Builds layers, events and notes from a line record (the editor's new line, tests).
  LoadResult load_data(const nlohmann::json& record);
  void set_father();  // against its scene's lines
  void set_father(const std::vector<std::shared_ptr<JudgeLine>>& lines);
  void update(double now, double k);
  // The two halves of update: the line's own channels and state, which read no other line, and
  // then the placement in its parent's frame.
  void update_channels(double now);
  void place(double k);

  // Line-space point to screen (the line's own frame).
  void to_screen(double lx, double ly, double& sx, double& sy) const {
    sx = position_x + lx * cos_angle - ly * sin_angle;
    sy = position_y + lx * sin_angle + ly * cos_angle;
  }

  // Note operations. Filing works the note's seconds out again from its beats under the current
  // tempo list; a note already on a line is not filed twice (false / skipped).
  NotePtr add_note(const nlohmann::json& record);
  NotePtr add_note(const NotePtr& note);
  bool push_note(const NotePtr& note);
  // False when the note is not on this line. A removed note leaves unhit, its back-pointer
  // cleared.
  bool remove_note(const NotePtr& note);
  // Files a note again after its times or side changed.
  void reload_note(const NotePtr& note);
  // Many notes in one pass over the scene's list; return how many were filed / removed.
  std::size_t add_notes(const std::vector<NotePtr>& notes);
  std::size_t remove_notes(const std::vector<NotePtr>& notes);
  void load_floor_pos_for(Note& note) const;
  void note_check_multiple(Note& note);
  Repair make_note_ok(const NotePtr& note);
  nlohmann::json notes_to_array_nvo() const;

  // The line's whole record as saved.
  nlohmann::json to_record() const;
  // Sets up the layers the way load_data does before events arrive.
  void make_layers(std::size_t count);
  // Adds empty layers (and the extended one) up to count, keeping those there.
  void ensure_layers(std::size_t count);
  void reload_speed();
  // Tells the scene its model changed.
  void touch() const;

  // The line's half of filing: seconds, container, floor, pointers (false: filed already);
  // and of removal: container left, play state reset, back-pointer cleared.
  bool take_note(Note& note);
  void drop_note(Note& note);

 private:
  // A channel the clock can change, with the clock range over which the same event governs it
  // and that event's numbers: a frame inside the range works the value out here, without
  // touching the channel or its events. One cache line each.
  struct alignas(64) LiveChannel {
    double lo = 1, hi = 0;
    double value = 0;
    double start = 0, span = 0, from = 0, change = 0;  // the governing event
    std::uint8_t ease = 0;                             // entry of ease_functions, or custom
    Channel type = Channel::x;
    bool eases = false;                           // an event governs and has not reached its end
    static constexpr std::uint8_t custom = 0xff;  // easing by the channel's formula
  };
  // A speed channel the same way, with the point that governs it: forward play steps on
  // through the channel's points.
  struct LiveSpeed {
    double lo = 1, hi = 0;
    double floor = 0, value = 0, start = 0;  // the point's floor position, speed and second
    const SpeedPoint* points = nullptr;
    int count = 0, at = -1;  // the channel's points; the governing one (-1: none)
  };
  // Which channels can change at all; again whenever the model moved.
  void refresh_live(double now, std::uint64_t edit);
  // The clock left c's range: the channel finds what governs it at `now`.
  void take_live(LiveChannel& c, EventManager& m, double now);
  void take_speed(LiveSpeed& c, EventManager& m, double now);
  // Colour and text at `now` from the record (the line has one channel of each).
  void ease_look(LiveChannel& c, double now);
  // Channels other than speed, then the speed channels, each kind in layer order.
  std::vector<LiveChannel> live_;
  std::vector<EventManager*> live_channels_;  // beside live_, entry for entry
  std::vector<LiveSpeed> speeds_;
  std::vector<EventManager*> speed_channels_;
  // While the clock stays in [looks_lo_, looks_hi_) only speed channels change: the sums of the
  // others hold.
  double looks_lo_ = 1, looks_hi_ = 0;
  double sum_x_ = 0, sum_y_ = 0, sum_angle_ = 0, sum_alpha_ = 0, sum_scale_x_ = 1, sum_scale_y_ = 1;
  bool colored_ = false, texted_ = false;
  std::uint64_t live_model_ = ~0ull, live_edit_ = ~0ull;
  Color live_color_;
  std::string_view live_text_;
  // What the governing colour and text events ease between.
  Color look_from_, look_to_;
  TextRamp text_ramp_;
  long long text_step_ = 0;
  double trig_angle_ = std::numeric_limits<double>::quiet_NaN();
  double next_cos_ = 1, next_sin_ = 0;  // of trig_angle_, taken on by place()
};

using JudgeLinePtr = std::shared_ptr<JudgeLine>;

}  // namespace core
