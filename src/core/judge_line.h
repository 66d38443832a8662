#pragma once
// A judge line: sums its layers into a placement each frame, follows its parent, moves its note
// containers by its floor position and applies scale, colour and text. Drawing reads the state.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/event_layer.h"
#include "core/note.h"

namespace core {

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

  EventLayer* layer(int i) const { return i == 4 ? extended.get() : event_layers[i].get(); }
  // Builds layers, events and notes from a line record (the editor's new line, tests).
  LoadResult load_data(const nlohmann::json& record);
  void set_father();  // against Game.PS's lines
  void set_father(const std::vector<std::shared_ptr<JudgeLine>>& lines);
  void update(double now, double k);
  void prefetch() const {
    for (const auto& layer : event_layers) layer->prefetch();
    extended->prefetch();
  }

  // Line-space point to screen (the line's own frame).
  void to_screen(double lx, double ly, double& sx, double& sy) const {
    sx = position_x + lx * cos_angle - ly * sin_angle;
    sy = position_y + lx * sin_angle + ly * cos_angle;
  }

  // Note operations.
  NotePtr add_note(const nlohmann::json& record);
  NotePtr add_note(const NotePtr& note);
  void push_note(const NotePtr& note);
  void remove_note(const NotePtr& note);
  void reload_note(const NotePtr& note);
  void load_floor_pos_for(Note& note) const;
  void note_check_multiple(Note& note);
  void make_note_ok(const NotePtr& note);
  nlohmann::json notes_to_array_nvo() const;

  // The line's whole record as saved.
  nlohmann::json to_record() const;
  // Sets up the layers the way load_data does before events arrive.
  void make_layers(std::size_t count);
  // Adds empty layers (and the extended one) up to count, keeping those there.
  void ensure_layers(std::size_t count);
  void reload_speed();
};

using JudgeLinePtr = std::shared_ptr<JudgeLine>;

}  // namespace core
